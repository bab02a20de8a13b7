#pragma once

// The pieces of pelcor-printer-app that PAPPL calls back, one file each:
// the system (app_system.cpp), the drivers (drivers.cpp), raster and raw
// jobs (raster_job.cpp, raw_job.cpp), PNG and JPEG files
// (picture_filter.cpp), the printer's status (printer_status.cpp), pelcor's
// device schemes (pelcor_devices.cpp) and the device listing
// (devices_command.cpp).
#include <pappl/pappl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelcor::app {

inline constexpr const char* kProgramName = "pelcor-printer-app";
inline constexpr const char* kVersion = "1.0.0";
// PAPPL 1.3 looks the footer up in its translations on every page and
// crashes on a missing one: every page must have a footer.
inline constexpr const char* kFooterHtml = "pelcor receipt printers";
// ESC/POS bytes sent to the printer untouched.
inline constexpr const char* kRawFormat = "application/vnd.escpos";

// papplMainloop's system callback: reads the standard -o options and the
// paths this program adds (state-file), creates and configures the system.
pappl_system_t* CreateSystem(int numOptions, cups_option_t* options, void* data);

int DriverCount();
pappl_pr_driver_t* Drivers();
bool ConfigureDriver(pappl_system_t* system, const char* driverName, const char* deviceUri,
                     const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** driverAttrs,
                     void* context);
// Gives a printer just created (or loaded) its paper supply entry.
void InitialiseNewPrinter(pappl_printer_t* printer, void* context);
const char* AutoAddDriver(const char* deviceInfo, const char* deviceUri, const char* deviceId,
                          void* context);

bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned y, const unsigned char* line);
bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool PrintRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
// PNG and JPEG jobs read with pelcor's decoders (picture_filter.cpp), in
// place of PAPPL's own readers.
void RegisterPictureFilters(pappl_system_t* system);

// text/plain documents, printed as text in the printer's own font
// (text_filter.cpp).
void RegisterTextFilter(pappl_system_t* system);
// PDF documents, drawn by the library and sent as compact raster
// (pdf_filter.cpp); advertising PDF makes CUPS send it.
void RegisterPdfFilter(pappl_system_t* system);

// PWG and Apple raster documents, printed from the spool by
// raster_document.cpp: any page size, resolution and colour space.
void RegisterRasterDocumentFilters(pappl_system_t* system);
// How raster pages go to the printer (-o raster-encoding=compact|plain,
// set once at start): compact (the default) feeds white rows and sends each
// band only as wide as its ink; plain sends full-width bands.
void SetCompactRaster(bool compact);
// What it was set to; PDF pages (pdf_filter.cpp) go the same way.
bool CompactRasterInUse();
// Frees what a raster job's callbacks keep between them (when a job stops
// before its last page, or after it, whichever way it ended); harmless
// when there is nothing.
void DiscardRasterJobState(pappl_job_t* job);

// The spool (document_intake.cpp): the folder where PAPPL keeps job
// documents, set once at start, and the limits on what it takes: one job's
// document, and all documents in the folder together.
void SetSpoolFolder(const std::string& folder);
std::string SpoolFolder();
struct DocumentLimits {
  std::uint64_t maxJobBytes = 64ull << 20;
  std::uint64_t maxSpoolBytes = 512ull << 20;
};
void SetDocumentLimits(const DocumentLimits& limits);
DocumentLimits CurrentDocumentLimits();

// Documents sent without a format that PAPPL does not recognise (ESC/POS
// from "lp -o raw", say) print as raw bytes (document_typing.cpp).
void RegisterDocumentTyping(pappl_system_t* system);

// Reads the printer's state through its device and shows it in the
// printer's reasons and supplies (the driver's status callback).
bool UpdatePrinterStatus(pappl_printer_t* printer);
// Before a job: waits while the paper is out or the cover open, showing
// why in the job and printer. After the printer stopped part-way through a
// copy (afterStop), it also waits while the printer is offline for any
// reason, and the job's message says the job is then printed again from
// its start. False when the job was cancelled meanwhile, or the server is
// stopping.
bool WaitForPrintablePrinter(pappl_job_t* job, pappl_device_t* device, bool afterStop);
// After a job's last byte, flushed to the device (job_delivery.cpp does):
// the printer answers a status request only once it has received everything
// before it, so the answer also confirms that the job reached the printer;
// the reasons show what the job left behind
// (a roll that ran out, say). False when a printer that can answer did not.
bool ReadStatusAfterJob(pappl_job_t* job, pappl_device_t* device);
// Polls, at this interval between jobs, the status of every idle printer
// whose link is not watched (printer_status.cpp says which), on threads of
// its own (status_poller.cpp), never PAPPL's main loop.
void StartStatusPolling(pappl_system_t* system, int intervalSeconds);
// Keeps each printer's history of ended jobs to its limit (job_history.cpp).
void StartCleaningJobHistory(pappl_system_t* system);

// A printer's jobs print one at a time in the order they were sent: the
// job's thread sees to it from its start to the start of the next job
// (job_lifecycle.cpp); no print callback takes part. For a queue with no
// job thread to come (its next job cancelled before the server ran, say),
// the status timer calls StartQueueOfIdlePrinter, which starts the oldest
// waiting job of a printer where nothing prints or is pending.
void StartQueueOfIdlePrinter(pappl_printer_t* printer);
// Holds the printer's new jobs for their turn as a printing job does; used
// for the jobs queued again at start, before the server runs.
void HoldNewJobsOf(pappl_printer_t* printer);

// A clean shutdown that does not wait for printers (server_shutdown.cpp):
// once the server is stopping (SIGTERM, SIGINT or a Shutdown-System
// request), every active job is cancelled and the journal keeps it for the
// next start. Call WatchForShutdown before the server runs.
void WatchForShutdown(pappl_system_t* system);
bool ServerStopping();

// The functions this program stands in for whose calls do not reach the
// program's definition (stand_ins.cpp); empty when all do.
std::vector<std::string> StandInsNotInUse();

// Writes all of data to the device (device_writes.cpp); false (with the
// job's message set) when the device refused it.
bool WriteToDevice(pappl_job_t* job, pappl_device_t* device, const void* data, size_t length);

// Registers pelcor's addresses as device schemes, beside PAPPL's own
// (pelcor_devices.cpp).
void RegisterPelcorSchemes();

// PAPPL's Get-... operations see each requested attribute name once
// (requested_attributes.cpp): a request repeating names costs no more than
// one naming each once.
void KeepEachRequestedNameOnce(ipp_t* request);

// From now on the server refuses a request whose attributes take more
// than 128 KiB (request_size.cpp), logging it to this system.
void LimitIncomingRequests(pappl_system_t* system);

// A printer created while the server runs gets its printer-id attribute
// set to its id here (added_integers.cpp); call from the printer's
// creation callback.
void GiveNewPrinterItsId(pappl_printer_t* printer);

// Removes the spooled documents of the printer with this id from the
// spool folder (printer_removal.cpp); how many.
int RemoveSpooledJobFiles(int printerId);

// The "devices" sub-command, answered here: pelcor's local devices and
// PAPPL's own local ones, without any network browsing.
int ShowDevices();

}  // namespace pelcor::app
