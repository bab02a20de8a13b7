// The two drivers: 58 mm and 80 mm rolls at 203 dpi, printing 384 and 576
// dots a row. The media of each is the roll's printable width, so a page
// row is exactly a printer row; the length is long enough for any receipt
// and the blank tail of every page is trimmed off (raster_job.cpp).
#include <cstring>
#include <initializer_list>
#include <string>

#include "app.h"
#include "raw_ports.h"
#include "escpos_bytes.h"
#include "printer_icons.h"
#include "web_pages.h"

namespace pelcor::app {

namespace {

struct Model {
  const char* makeAndModel;
  const char* media;  // the roll, by its printable width
};

const Model kModel58 = {"pelcor 58mm receipt printer", "om_receipt-58mm_48.1x1000mm"};
const Model kModel80 = {"pelcor 80mm receipt printer", "om_receipt-80mm_72.1x1000mm"};

pappl_pr_driver_t kDriverTable[] = {
    {"pelcor_58mm", "pelcor 58mm receipt printer (384 dots)", nullptr, const_cast<Model*>(&kModel58)},
    {"pelcor_80mm", "pelcor 80mm receipt printer (576 dots)", nullptr, const_cast<Model*>(&kModel80)},
};

constexpr int kDpi = 203;

// The roll prints edge to edge, so the default media has no margins. CUPS
// builds a queue's page sizes from media-col-database, calls a size whose
// margins are all zero "<size>.Borderless", and names the queue's default
// after media-col-default's size alone, without that suffix: with only the
// borderless entry, the default is none of the queue's sizes and CUPS falls
// back to Letter. So the roll is also listed with a top and bottom margin
// smaller than one dot (0.125 mm at 203 dpi): CUPS's default is that entry,
// and it places and keeps (raster_job.cpp) the same dots as no margin.
// Left and right stay 0, so CUPS lays documents out over the whole width.
constexpr int kSubDotMargin = 10;  // hundredths of a millimetre
static_assert(kSubDotMargin * kDpi / 2540 == 0, "the margin must round down to no dot");

void SetMedia(pappl_pr_driver_data_t* data, const Model& model) {
  data->num_media = 1;
  data->media[0] = model.media;
  data->num_source = 1;
  data->source[0] = "main-roll";
  data->num_type = 1;
  data->type[0] = "continuous";
  data->tracking_supported = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  // media-col-database lists the roll with these margins; "borderless" lets
  // the default and ready media below keep none (PAPPL refuses ready media
  // with smaller margins otherwise), and media-col-ready shows both.
  data->borderless = true;
  data->left_right = 0;
  data->bottom_top = kSubDotMargin;

  pappl_media_col_t& ready = data->media_ready[0];
  const pwg_media_t* size = pwgMediaForPWG(model.media);
  std::strncpy(ready.size_name, model.media, sizeof ready.size_name - 1);
  ready.size_width = size != nullptr ? size->width : 0;
  ready.size_length = size != nullptr ? size->length : 0;
  std::strncpy(ready.source, "main-roll", sizeof ready.source - 1);
  std::strncpy(ready.type, "continuous", sizeof ready.type - 1);
  ready.tracking = PAPPL_MEDIA_TRACKING_CONTINUOUS;
  data->media_default = ready;
}

void SetRaster(pappl_pr_driver_data_t* data) {
  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = kDpi;
  data->x_default = data->y_default = kDpi;
  data->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8 | PAPPL_PWG_RASTER_TYPE_SRGB_8;
  // Every page reaches the driver as dithered one-bit lines.
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_BLACK_1;
  data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_BI_LEVEL;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  // Fit to the roll's width: a picture as wide as the roll prints dot for dot.
  data->scaling_default = PAPPL_SCALING_FIT;
  // A receipt never turns sideways, however wide its picture.
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
}

void SetCallbacks(pappl_pr_driver_data_t* data) {
  data->printfile_cb = PrintRawFile;
  data->rstartjob_cb = StartRasterJob;
  data->rstartpage_cb = StartRasterPage;
  data->rwriteline_cb = WriteRasterLine;
  data->rendpage_cb = EndRasterPage;
  data->rendjob_cb = EndRasterJob;
  data->status_cb = UpdatePrinterStatus;
  data->format = kRawFormat;
}

// Vendor options: when the cash drawer opens, and where the cutter cuts.
void AddKeywordChoice(ipp_t* attrs, const char* name, const char* defaultValue,
                      std::initializer_list<const char*> values) {
  const std::string supported = std::string(name) + "-supported";
  const std::string fallback = std::string(name) + "-default";
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, supported.c_str(), static_cast<int>(values.size()),
                nullptr, values.begin());
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, fallback.c_str(), nullptr, defaultValue);
}

// The printer's raw ESC/POS port (raw_ports.h): a number, 0 for none,
// kept by PAPPL with the printer's other defaults.
void AddRawPortOption(ipp_t* attrs) {
  const std::string name = kRawPortOption;
  ippAddRange(attrs, IPP_TAG_PRINTER, (name + "-supported").c_str(), 0, 65535);
  ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, (name + "-default").c_str(), 0);
}

void SetVendorOptions(pappl_pr_driver_data_t* data, ipp_t* attrs) {
  data->num_vendor = 3;
  data->vendor[0] = "cash-drawer";
  data->vendor[1] = "cut-after";
  data->vendor[2] = kRawPortOption;
  AddKeywordChoice(attrs, "cash-drawer", "none", {"none", "before", "after"});
  AddKeywordChoice(attrs, "cut-after", "job", {"none", "job", "page"});
  AddRawPortOption(attrs);
}

// What network clients ask of every IPP Everywhere printer and PAPPL does
// not fill in for a one-sided monochrome roll printer: no colour
// management (rendering intent "auto"), one side only (back sheet
// "normal"), no preferred-attributes answers. Overrides of single pages
// are not applied: a receipt job prints every page alike.
void SetEverywhereAttributes(ipp_t* attrs) {
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr, "normal");
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  const char* overrides[] = {"document-number", "pages"};
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr, overrides);
}

// Identify-Printer: the printer beeps (ESC B: two beeps of 100 ms).
void IdentifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t, const char*) {
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (device == nullptr) return;  // busy printing: the job shows where it is
  const unsigned char beep[] = {escpos::kEsc, escpos::esc::kBeep, 0x02, 0x02};
  papplDeviceWrite(device, beep, sizeof beep);
  papplDeviceFlush(device);
  papplPrinterCloseDevice(printer);
}

}  // namespace

int DriverCount() { return static_cast<int>(sizeof kDriverTable / sizeof kDriverTable[0]); }
pappl_pr_driver_t* Drivers() { return kDriverTable; }

bool ConfigureDriver(pappl_system_t*, const char* driverName, const char*, const char*,
                     pappl_pr_driver_data_t* data, ipp_t** driverAttrs, void*) {
  const Model* model = nullptr;
  for (const pappl_pr_driver_t& driver : kDriverTable) {
    if (std::strcmp(driver.name, driverName) == 0) model = static_cast<const Model*>(driver.extension);
  }
  if (model == nullptr) return false;

  std::strncpy(data->make_and_model, model->makeAndModel, sizeof data->make_and_model - 1);
  data->kind = PAPPL_KIND_RECEIPT | PAPPL_KIND_ROLL;
  data->ppm = 10;
  data->has_supplies = true;
  data->finishings = PAPPL_FINISHINGS_TRIM;
  data->darkness_supported = 4;
  data->darkness_configured = 50;
  data->darkness_default = 0;
  data->identify_cb = IdentifyPrinter;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_SOUND;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_SOUND;
  for (int i = 0; i < 3; ++i) {
    data->icons[i].data = kPrinterIcons[i].png;
    data->icons[i].datalen = kPrinterIcons[i].size;
  }
  SetCallbacks(data);
  SetRaster(data);
  SetMedia(data, *model);
  if (*driverAttrs == nullptr) *driverAttrs = ippNew();
  SetVendorOptions(data, *driverAttrs);
  SetEverywhereAttributes(*driverAttrs);
  return true;
}

void InitialiseNewPrinter(pappl_printer_t* printer, void*) {
  // Until the printer first answers, its paper level is unknown.
  pappl_supply_t paper{};
  paper.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
  std::strncpy(paper.description, "Paper roll", sizeof paper.description - 1);
  paper.is_consumed = true;
  paper.level = -1;
  paper.type = PAPPL_SUPPLY_TYPE_OTHER;
  papplPrinterSetSupplies(printer, 1, &paper);
  AddPrinterWebPages(printer);
}

const char* AutoAddDriver(const char*, const char*, const char* deviceId, void*) {
  // Only printers known by their ids; the printer does not say its roll
  // width, and 80 mm is the common roll.
  const bool pelcorPrinter = deviceId != nullptr && std::strstr(deviceId, "MFG:pelcor;") != nullptr;
  return pelcorPrinter ? "pelcor_80mm" : nullptr;
}

}  // namespace pelcor::app
