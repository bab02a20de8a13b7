// text/plain jobs, printed as text in the printer's own font: the library
// converts the UTF-8 into the character tables of the printer's model
// (text_document.h), which is far fewer bytes than a picture of the page
// and as sharp as the printer's characters. The job starts and ends as a
// raster job does: ESC @, the darkness it asks for, the cash drawer and
// the cut where the job says; a form feed starts a new page, cut when the
// job cuts after every page.
//
// The document is read and checked before the job waits for the printer:
// a file that is not UTF-8, or too long for a receipt, ends its job with a
// reason and a message and nothing reaches the printer. Characters that no
// table of the printer holds print as '?' and the job's message names them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app.h"
#include "job_choices.h"
#include "job_delivery.h"
#include "pelcor_devices.h"
#include "text_document.h"

namespace pelcor::app {

namespace {

// The spooled file, read whole; empty (the job refused) when it cannot be
// read or is longer than a receipt can be.
std::optional<std::string> ReadDocument(pappl_job_t* job) {
  const char* path = papplJobGetFilename(job);
  const int fd = path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    RefuseJob(job, PAPPL_JREASON_ERRORS_DETECTED, std::string("The job's file cannot be read: ") + std::strerror(errno));
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  bool failed = false;
  while (text.size() <= kMaxTextBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    failed = got < 0;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  if (failed) {
    RefuseJob(job, PAPPL_JREASON_ERRORS_DETECTED, "The job's file cannot be read.");
    return std::nullopt;
  }
  if (text.size() > kMaxTextBytes) {
    RefuseJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
           "The text is too long to print (more than " + std::to_string(kMaxTextBytes / 1024) + " KiB).");
    return std::nullopt;
  }
  return text;
}

std::optional<TextPages> CheckedPages(pappl_job_t* job, const std::string& document) {
  PreparedText prepared = PrepareText(document);
  if (!prepared.text) {
    char message[160];
    std::snprintf(message, sizeof message, "The text is not UTF-8: byte 0x%02X on line %zu (byte %zu of the file).",
                  prepared.notUtf8.byte, prepared.notUtf8.line, prepared.notUtf8.byteOffset + 1);
    RefuseJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, message);
    return std::nullopt;
  }
  if (prepared.text->controlsLeftOut > 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%u control characters left out of the text.",
                static_cast<unsigned>(prepared.text->controlsLeftOut));
  }
  return std::move(prepared.text);
}

// A device of PAPPL's own schemes (file://, socket://, usb://) names no
// profile: its text is converted for the default one, on a capture link of
// this program's own that is never written (the library's capture links
// take only regular files, so it is an empty file in the spool folder).
ZqLink* DefaultProfileLink() {
  static ZqLink* const link = [] {
    const std::string address = "file:" + SpoolFolder() + "/default-profile.capture";
    ZqLink* opened = nullptr;
    return ZqOpenLink(address.c_str(), &opened) == 0 ? opened : nullptr;
  }();
  return link;
}

ZqLink* ProfileLink(pappl_device_t* device) {
  ZqLink* link = LinkOfDevice(device);
  return link != nullptr ? link : DefaultProfileLink();
}

// "Printed; 2 characters no table of the printer holds were printed as
// '?': U+1F600 '😀' on line 3, ..."
std::string UnheldMessage(const std::vector<UnheldCharacter>& unheld) {
  constexpr std::size_t kNamed = 5;
  std::string message = std::to_string(unheld.size()) +
                        (unheld.size() == 1 ? " character that no table of the printer holds was"
                                            : " characters that no table of the printer holds were") +
                        " printed as '?': ";
  for (std::size_t i = 0; i < unheld.size() && i < kNamed; ++i) {
    if (i > 0) message += ", ";
    message += DescribeUnheld(unheld[i]);
  }
  if (unheld.size() > kNamed) message += " and " + std::to_string(unheld.size() - kNamed) + " more";
  return message + ".";
}

// The job's bytes for this printer, from ESC @ to the last cut. False
// (the job's message saying why) when the text cannot be converted.
bool BuildJob(pappl_job_t* job, pappl_device_t* device, const TextPages& text, Bytes& bytes) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
  if (options == nullptr) return RefuseJob(job, PAPPL_JREASON_ERRORS_DETECTED, "Not enough memory for the job.");
  const JobChoices choices = ReadJobChoices(job, options);
  bytes = InitializeCommand();
  const Bytes density = DensityCommandIfAsked(job, options);
  papplJobDeletePrintOptions(options);
  bytes.insert(bytes.end(), density.begin(), density.end());
  auto append = [&bytes](const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); };
  if (choices.drawer == DrawerMoment::kBefore) append(DrawerKickCommand());

  ZqLink* link = ProfileLink(device);
  ZqTextState state{-1, 0};
  PageConversion conversion;
  for (std::size_t page = 0; page < text.pages.size(); ++page) {
    if (!AppendConvertedPage(link, text.pages[page], text.firstLines[page], state, bytes, conversion)) {
      return RefuseJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, conversion.failure);
    }
    const bool last = page + 1 == text.pages.size();
    if (choices.cut == CutMoment::kPage || (last && choices.cut == CutMoment::kJob)) append(CutCommand());
  }
  if (choices.drawer == DrawerMoment::kAfter) append(DrawerKickCommand());
  if (!conversion.unheld.empty()) {
    const std::string message = UnheldMessage(conversion.unheld);
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
  }
  return true;
}

bool SendText(pappl_job_t* job, pappl_device_t* device, const TextPages& text) {
  Bytes bytes;
  return BuildJob(job, device, text, bytes) && WriteToDevice(job, device, bytes.data(), bytes.size());
}

bool PrintText(pappl_job_t* job, pappl_device_t* device, void*) {
  bool printed = false;
  if (const std::optional<std::string> document = ReadDocument(job)) {
    if (const std::optional<TextPages> text = CheckedPages(job, *document)) {
      printed = DeliverPages(job, device, static_cast<int>(text->pages.size()),
                             [&] { return SendText(job, device, *text); });
    }
  }
  return printed;
}

}  // namespace

void RegisterTextFilter(pappl_system_t* system) {
  // PAPPL looks for a filter to the driver's format first; the filter also
  // puts text/plain in the printers' document-format-supported.
  papplSystemAddMIMEFilter(system, "text/plain", kRawFormat, PrintText, nullptr);
}

}  // namespace pelcor::app
