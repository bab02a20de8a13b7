#include "web_pages.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "job_preview.h"
#include "printer_icons.h"
#include "printer_reasons.h"
#include "raw_ports.h"
#include "web_texts.h"

namespace pelcor::app {

namespace {

constexpr const char* kOverviewPage = "/overview";
constexpr const char* kReceiptPicture = "/receipt.png";
constexpr const char* kStyleSheet = "/pelcor-web.css";
// The languages PAPPL 1.3 has its own strings for; each also gets ours.
constexpr const char* kLanguages[] = {"de", "en", "es", "fr", "it", "ja", "nb-NO", "pl", "tr"};

constexpr const char* kStyle = R"(.pelcor-state {
  align-items: center;
  border-radius: 10px;
  color: #ffffff;
  display: flex;
  font-size: 120%;
  gap: 14px;
  padding: 10px 14px;
}
.pelcor-state img {
  background-color: rgba(255,255,255,0.9);
  border-radius: 8px;
  height: 64px;
  padding: 4px;
  width: 64px;
}
.pelcor-state .pelcor-reason { font-weight: bold; }
.pelcor-ok { background-color: #2e7d32; }
.pelcor-warning { background-color: #f9a825; color: #000000; }
.pelcor-error { background-color: #c62828; }
.pelcor-receipts { display: flex; flex-wrap: wrap; gap: 16px; }
.pelcor-receipts figure { margin: 0; }
.pelcor-receipts img {
  background-color: #ffffff;
  box-shadow: 1px 1px 4px rgba(0,0,0,0.4);
  max-width: 100%;
}
)";

// A text as part of a sentence of ours: without its own closing full stop
// (PAPPL's texts of bare reasons have one).
std::string Phrase(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The page's words: the client's language where PAPPL or our strings have
// the key, else our English text (a client whose language PAPPL lacks has
// no strings at all).
std::string Words(pappl_client_t* client, const std::string& key) {
  const char* localized = papplClientGetLocString(client, key.c_str());
  if (localized != nullptr && key != localized) return localized;
  const std::string_view ours = WebTextFor(key);
  return ours.empty() ? key : std::string(ours);
}

void PutEscaped(pappl_client_t* client, const std::string& text) {
  papplClientHTMLEscape(client, text.c_str(), 0);
}

// The printer's path on the server's web pages: "/NAME".
std::string PrinterPath(pappl_printer_t* printer) {
  char path[256];
  return papplPrinterGetPath(printer, nullptr, path, sizeof path) != nullptr ? path : "";
}

// The printer a page of ours is for: the one whose path is the page's path
// less the page's own name.
pappl_printer_t* PrinterOfPage(pappl_client_t* client, const char* pageName) {
  struct Search {
    std::string path;
    pappl_printer_t* found = nullptr;
  } wanted{papplClientGetURI(client)};
  const std::string suffix = pageName;
  if (wanted.path.size() <= suffix.size() ||
      wanted.path.compare(wanted.path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return nullptr;
  }
  wanted.path.resize(wanted.path.size() - suffix.size());
  papplSystemIteratePrinters(
      papplClientGetSystem(client),
      [](pappl_printer_t* printer, void* data) {
        auto* search = static_cast<Search*>(data);
        if (search->found == nullptr && PrinterPath(printer) == search->path) search->found = printer;
      },
      &wanted);
  return wanted.found;
}

// How many dots a row of the printer's roll has.
int RowDots(pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  return data.media_default.size_width * data.x_default / 2540;
}

struct JobFacts {
  std::string name;
  ipp_jstate_t state = IPP_JSTATE_COMPLETED;
};

// The printer's jobs by id, read under PAPPL's own lock of its job list.
std::map<int, JobFacts> JobsById(pappl_printer_t* printer) {
  std::map<int, JobFacts> jobs;
  papplPrinterIterateAllJobs(
      printer,
      [](pappl_job_t* job, void* data) {
        const char* name = papplJobGetName(job);
        (*static_cast<std::map<int, JobFacts>*>(data))[papplJobGetID(job)] = {name != nullptr ? name : "",
                                                                              papplJobGetState(job)};
      },
      &jobs, 1, INT_MAX);
  return jobs;
}

const char* StateClass(Severity severity) {
  switch (severity) {
    case Severity::kError: return "pelcor-error";
    case Severity::kWarning: return "pelcor-warning";
    case Severity::kReport: return "pelcor-ok";
  }
  return "pelcor-ok";
}

// The state in words on the colour of its worst reason (a printer paused
// by its operator is a warning).
void PutState(pappl_client_t* client, pappl_printer_t* printer) {
  const ipp_pstate_t state = papplPrinterGetState(printer);
  const pappl_preason_t reasons = papplPrinterGetReasons(printer);
  Severity severity = WorstSeverity(reasons);
  if (state == IPP_PSTATE_STOPPED && severity == Severity::kReport) severity = Severity::kWarning;

  papplClientHTMLPrintf(client, "          <div class=\"pelcor-state %s\" data-severity=\"%s\">"
                                "<img src=\"%s/icon-md.png\" alt=\"\"><div>", StateClass(severity),
                        SeverityName(severity), PrinterPath(printer).c_str());
  PutEscaped(client, Phrase(Words(client, "printer-state." + std::to_string(static_cast<int>(state)))));
  bool any = false;
  ForEachPrinterReason(reasons, [&](const PrinterReason& reason) {
    papplClientHTMLPrintf(client, "%s<span class=\"pelcor-reason\" data-keyword=\"%s\">", any ? ", " : ": ",
                          reason.keyword);
    PutEscaped(client, Phrase(Words(client, std::string("printer-state-reasons.") + reason.keyword)));
    papplClientHTMLPuts(client, "</span>");
    any = true;
  });
  if (!any) {
    papplClientHTMLPuts(client, ": ");
    PutEscaped(client, Phrase(Words(client, "printer-state-reasons.none")));
  }
  papplClientHTMLPuts(client, "</div></div>\n");
}

void PutRow(pappl_client_t* client, const std::string& label, const std::string& value) {
  papplClientHTMLPuts(client, "              <tr><th>");
  PutEscaped(client, label);
  papplClientHTMLPuts(client, ":</th><td>");
  PutEscaped(client, value);
  papplClientHTMLPuts(client, "</td></tr>\n");
}

// The device, the roll and each vendor option's default, in words.
void PutSettings(pappl_client_t* client, pappl_printer_t* printer) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  const char* uri = papplPrinterGetDeviceURI(printer);
  papplClientHTMLPuts(client, "          <table class=\"form\" summary=\"Settings\">\n            <tbody>\n");
  PutRow(client, "Device", DescribeDeviceUri(uri != nullptr ? uri : ""));
  const std::string roll = data.media_ready[0].size_name;
  PutRow(client, "Media", roll.empty() ? "-" : Words(client, "media." + roll));
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  for (int i = 0; i < data.num_vendor; ++i) {
    const std::string option = data.vendor[i];
    ipp_attribute_t* attr = ippFindAttribute(attrs, (option + "-default").c_str(), IPP_TAG_ZERO);
    const char* value = ippGetString(attr, 0, nullptr);
    char number[32] = "-";
    if (value == nullptr && attr != nullptr) ippAttributeString(attr, number, sizeof number);  // the raw port
    PutRow(client, Words(client, option), value != nullptr ? Words(client, option + "." + value) : number);
  }
  ippDelete(attrs);
  if (const std::string problem = RawPortProblem(printer); !problem.empty()) {
    PutRow(client, "Raw port not open", problem);
  }
  papplClientHTMLPuts(client, "            </tbody>\n          </table>\n");
}

void PutReceipts(pappl_client_t* client, pappl_printer_t* printer) {
  papplClientHTMLPuts(client, "          <h1 class=\"title\">Recent receipts</h1>\n");
  const std::vector<RecordedJob> recorded = RecentJobRecordings().Recent(papplPrinterGetID(printer));
  if (recorded.empty()) {
    papplClientHTMLPuts(client, "          <p>Nothing printed since the server started.</p>\n");
    return;
  }
  const std::map<int, JobFacts> jobs = JobsById(printer);
  const std::string path = PrinterPath(printer);
  papplClientHTMLPuts(client, "          <div class=\"pelcor-receipts\">\n");
  for (const RecordedJob& job : recorded) {
    papplClientHTMLPrintf(client, "            <figure><img src=\"%s%s?job-id=%d\" alt=\"Receipt of job %d\">"
                                  "<figcaption>Job %d", path.c_str(), kReceiptPicture, job.jobId, job.jobId, job.jobId);
    if (const auto facts = jobs.find(job.jobId); facts != jobs.end()) {
      papplClientHTMLPuts(client, ", ");
      PutEscaped(client, facts->second.name);
      papplClientHTMLPuts(client, ": ");
      PutEscaped(client, Words(client, "job-state." + std::to_string(static_cast<int>(facts->second.state))));
    }
    if (job.truncated) papplClientHTMLPuts(client, " (only its beginning was kept)");
    papplClientHTMLPuts(client, "</figcaption></figure>\n");
  }
  papplClientHTMLPuts(client, "          </div>\n");
}

bool ServeOverview(pappl_client_t* client, void*) {
  pappl_printer_t* printer = PrinterOfPage(client, kOverviewPage);
  if (printer == nullptr) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
  // Refreshed while printing, as PAPPL's own printer page is.
  const int refresh = papplPrinterGetState(printer) == IPP_PSTATE_PROCESSING ? 10 : 0;
  papplClientHTMLPrinterHeader(client, printer, "Overview", refresh, nullptr, nullptr);
  // The header leaves a full-width column open for the title; the page
  // goes on in two columns, the last of which the footer closes.
  papplClientHTMLPrintf(client, "          <link rel=\"stylesheet\" href=\"%s\">\n"
                                "        </div>\n      </div>\n      <div class=\"row\">\n        <div class=\"col-6\">\n",
                        kStyleSheet);
  PutState(client, printer);
  PutSettings(client, printer);
  papplClientHTMLPuts(client, "        </div>\n        <div class=\"col-6\">\n");
  PutReceipts(client, printer);
  papplClientHTMLPrinterFooter(client);
  return true;
}

// A job id as the query gives it: digits only, nothing else.
int ParseJobId(const char* text) {
  if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  }
  return std::atoi(text);
}

bool ServeReceiptPicture(pappl_client_t* client, void*) {
  pappl_printer_t* printer = PrinterOfPage(client, kReceiptPicture);
  cups_option_t* form = nullptr;
  const int count = printer != nullptr ? papplClientGetForm(client, &form) : 0;
  const int jobId = ParseJobId(cupsGetOption("job-id", count, form));
  cupsFreeOptions(count, form);
  if (printer == nullptr || jobId <= 0) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);

  // A job gone from the list has long ended; one still in it has ended
  // once it is canceled, aborted or completed.
  const std::map<int, JobFacts> jobs = JobsById(printer);
  const auto facts = jobs.find(jobId);
  const bool ended = facts == jobs.end() || facts->second.state >= IPP_JSTATE_CANCELED;
  const auto picture = RecentJobRecordings().Picture(papplPrinterGetID(printer), jobId, RowDots(printer), ended);
  if (!picture) return papplClientRespond(client, HTTP_STATUS_NOT_FOUND, nullptr, nullptr, 0, 0);
  const std::vector<std::uint8_t>& png = **picture;
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "image/png", 0, png.size())) return false;
  return httpWrite2(papplClientGetHTTP(client), reinterpret_cast<const char*>(png.data()), png.size()) ==
         static_cast<ssize_t>(png.size());
}

}  // namespace

void RegisterWebInterface(pappl_system_t* system) {
  // PAPPL keeps the strings text: one copy for the life of the process.
  static const std::string strings = WebStringsFile();
  for (const char* language : kLanguages) {
    const std::string path = std::string("/pelcor-") + language + ".strings";
    papplSystemAddStringsData(system, path.c_str(), language, strings.c_str());
  }
  papplSystemAddResourceString(system, kStyleSheet, "text/css", kStyle);
  papplSystemAddResourceData(system, "/favicon.png", "image/png", kPrinterIcons[1].png, kPrinterIcons[1].size);
  papplSystemAddResourceData(system, "/navicon.png", "image/png", kPrinterIcons[0].png, kPrinterIcons[0].size);
}

void AddPrinterWebPages(pappl_printer_t* printer) {
  pappl_system_t* system = papplPrinterGetSystem(printer);
  const std::string base = PrinterPath(printer);
  // The pages find their printer by their path, so that a page outliving a
  // deleted printer answers 404 instead of reaching freed memory.
  const std::string overview = base + kOverviewPage;
  papplSystemAddResourceCallback(system, overview.c_str(), "text/html", ServeOverview, nullptr);
  papplSystemAddResourceCallback(system, (base + kReceiptPicture).c_str(), "image/png",
                                 ServeReceiptPicture, nullptr);
  papplPrinterAddLink(printer, "Overview", overview.c_str(), PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS);
}

}  // namespace pelcor::app
