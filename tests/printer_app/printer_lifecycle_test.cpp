// A printer's life on a running server: added, asked about at once,
// deleted and added again without a restart; its held jobs' documents go
// with it when it is deleted.
#include <cups/cups.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_server.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One integer attribute of the printer (or of the system, for an empty
// printer name); -1 when the server did not answer it.
int AskInteger(int port, const std::string& printer, const char* name) {
  ipp_t* request = printer.empty() ? NewSystemRequest(port, IPP_OP_GET_SYSTEM_ATTRIBUTES)
                                   : NewPrinterRequest(port, printer, IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
  ipp_t* response = SendRequest(port, request, printer.empty() ? "/ipp/system" : "/ipp/print/" + printer, 10s);
  ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_INTEGER);
  const int value = attribute != nullptr ? ippGetInteger(attribute, 0) : -1;
  ippDelete(response);
  return value;
}

// Sends a small raw job held until released (job-hold-until=indefinite), so
// that its document stays in the spool folder; the job's id, 0 if refused.
int SubmitHeldJob(int port, const std::string& printer, const fs::path& document) {
  ipp_t* request = NewPrinterRequest(port, printer, IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "held");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/vnd.escpos");
  ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
  http_t* http = httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
  if (http == nullptr) return 0;
  const std::string resource = "/ipp/print/" + printer;
  ipp_t* response = cupsDoFileRequest(http, request, resource.c_str(), document.c_str());
  httpClose(http);
  const int jobId = ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING
                        ? ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0)
                        : 0;
  ippDelete(response);
  return jobId;
}

// The spool folder's files that PAPPL names after this printer's jobs: a
// job's document (.prn for a raw one) and its attributes (.ipp).
std::vector<std::string> SpooledJobFiles(const fs::path& spool, int printerId) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "p%05dj", printerId);
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(spool)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) files.push_back(name);
  }
  return files;
}

int Documents(const std::vector<std::string>& files) {
  int documents = 0;
  for (const std::string& name : files) documents += name.ends_with(".prn") ? 1 : 0;
  return documents;
}

bool Listed(const AppServer& server, const std::string& printer) {
  const ProcessResult printers = server.Command({"printers"});
  return printers.output.find(printer) != std::string::npos;
}

TEST(PrinterLifecycle, APrinterAddedSinceStartIsDeletedAndAddedAgain) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  ASSERT_EQ(server.AddPrinter("first", "pelcor_80mm", "file:///dev/null"), "");
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_58mm", "file:///dev/null"), "");
  // The ids PAPPL chose, not the 0 it was asked for.
  const int firstId = AskInteger(server.Port(), "first", "printer-id");
  const int receiptId = AskInteger(server.Port(), "receipt", "printer-id");
  EXPECT_GT(firstId, 0);
  EXPECT_GT(receiptId, 0);
  EXPECT_NE(firstId, receiptId);

  const ProcessResult deleted = server.Command({"delete", "-d", "receipt"});
  ASSERT_EQ(deleted.exitCode, 0) << deleted.output;
  EXPECT_FALSE(Listed(server, "receipt"));
  EXPECT_TRUE(Listed(server, "first"));
  EXPECT_EQ(AskInteger(server.Port(), "receipt", "printer-id"), -1);

  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "file:///dev/null"), "");
  const int againId = AskInteger(server.Port(), "receipt", "printer-id");
  EXPECT_GT(againId, receiptId);
  const ProcessResult deletedAgain = server.Command({"delete", "-d", "receipt"});
  EXPECT_EQ(deletedAgain.exitCode, 0) << deletedAgain.output;
  EXPECT_FALSE(Listed(server, "receipt"));
  EXPECT_TRUE(server.Running()) << server.Log();
}

// Up-times count from 1, also in the first second after the start or the
// add.
TEST(PrinterLifecycle, UpTimesAreOneOrMoreRightAfterTheStartAndTheAdd) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  EXPECT_GE(AskInteger(server.Port(), "", "system-up-time"), 1);
  ASSERT_EQ(server.AddPrinter("receipt", "pelcor_80mm", "file:///dev/null"), "");
  EXPECT_GE(AskInteger(server.Port(), "receipt", "printer-up-time"), 1);
}

TEST(PrinterLifecycle, DeletingAPrinterRemovesItsHeldJobsDocuments) {
  AppServer server;
  ASSERT_TRUE(server.Running()) << server.Log();
  ASSERT_EQ(server.AddPrinter("going", "pelcor_80mm", "file:///dev/null"), "");
  ASSERT_EQ(server.AddPrinter("staying", "pelcor_80mm", "file:///dev/null"), "");
  const int goingId = AskInteger(server.Port(), "going", "printer-id");
  const int stayingId = AskInteger(server.Port(), "staying", "printer-id");
  ASSERT_GT(goingId, 0);
  ASSERT_GT(stayingId, 0);

  const fs::path document = server.Folder() / "receipt.bin";
  std::ofstream(document, std::ios::binary) << "pelcor held job\n";
  for (int i = 0; i < 2; ++i) ASSERT_GT(SubmitHeldJob(server.Port(), "going", document), 0) << server.Log();
  const int stayingJob = SubmitHeldJob(server.Port(), "staying", document);
  ASSERT_GT(stayingJob, 0) << server.Log();
  EXPECT_EQ(GetJobStatus(server.Port(), "staying", stayingJob).state, "pending-held");

  const fs::path spool = server.Folder() / "spool";
  ASSERT_EQ(Documents(SpooledJobFiles(spool, goingId)), 2);
  ASSERT_EQ(Documents(SpooledJobFiles(spool, stayingId)), 1);

  const ProcessResult deleted = server.Command({"delete", "-d", "going"});
  ASSERT_EQ(deleted.exitCode, 0) << deleted.output;
  EXPECT_TRUE(SpooledJobFiles(spool, goingId).empty());
  // The other printer's held job keeps its document.
  EXPECT_EQ(Documents(SpooledJobFiles(spool, stayingId)), 1);
  EXPECT_EQ(GetJobStatus(server.Port(), "staying", stayingJob).state, "pending-held");
  EXPECT_TRUE(server.Running()) << server.Log();
}

}  // namespace
}  // namespace pelcor::test
