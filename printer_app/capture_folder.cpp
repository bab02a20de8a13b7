#include "capture_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "pelcor_front_end.h"

namespace pelcor::app {

namespace {

namespace fs = std::filesystem;

std::string& Folder() {
  static std::string folder;
  return folder;
}

// realpath(3): the path with every link and "." or ".." resolved; empty
// when some part of it does not exist.
std::string Resolved(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

bool IsInside(const std::string& resolved, const std::string& folder) {
  if (resolved == folder) return true;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  return resolved.compare(0, prefix.size(), prefix) == 0;
}

// PAPPL compares schemes without regard to case, so "FILE:" is its file
// scheme too.
std::string LowerScheme(const std::string& uri) {
  std::string scheme = uri.substr(0, uri.find(':'));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

std::string CaptureFileRefusal(const std::string& path, const std::string& folder) {
  const fs::path file(path);
  if (!file.is_absolute()) return "a capture file is named by its full path inside " + folder;
  // A ".." could climb out once a folder on the way is replaced by a link;
  // a capture file has no reason to name one.
  for (const fs::path& part : file) {
    if (part == "..") return "a capture file's path may not hold \"..\"";
  }
  if (file.filename().empty() || file.filename() == ".") return "a capture file needs a file name";
  // The folder it goes in, with its links followed, must be the capture
  // folder or one inside it.
  const std::string parent = Resolved(file.parent_path());
  if (parent.empty()) return "the folder of " + path + " does not exist";
  if (!IsInside(parent, folder)) return path + " is outside the capture folder " + folder;
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return path + " is not a plain file";
  return "";
}

// serial:, parallel: and pelcor-usb:PATH open a device node that exists; a
// path that is not one could be any file the service may write (its own
// state, say), which a print job would then overwrite.
std::string DeviceNodeRefusal(const std::string& path) {
  const std::string resolved = Resolved(path);
  struct stat info {};
  if (resolved.empty() || resolved.compare(0, 5, "/dev/") != 0 || stat(resolved.c_str(), &info) != 0 ||
      !S_ISCHR(info.st_mode)) {
    return path + " is not a device node";
  }
  return "";
}

}  // namespace

void ConfineCapturesTo(const std::string& resolvedFolder) { Folder() = resolvedFolder; }

const std::string& CaptureFolder() { return Folder(); }

std::string CaptureRefusal(const std::string& deviceUri, const std::string& folder) {
  if (folder.empty()) return "";
  const std::size_t colon = deviceUri.find(':');
  if (colon == std::string::npos) return "";
  const std::string scheme = LowerScheme(deviceUri);
  const std::string rest = deviceUri.substr(colon + 1);
  if (scheme == "file") return "file: devices are not available here; use pelcor-file: inside " + folder;
  std::string address;
  if (scheme == "pelcor-file") address = "file:" + rest;
  else if (scheme == "serial" || scheme == "parallel") address = scheme + ":" + rest;
  else if (scheme == "pelcor-usb") address = "usb:" + rest;
  else return "";
  const std::optional<front_end::AddressParts> parsed = front_end::ParseAddress(address);
  if (!parsed) return deviceUri + " is not a valid device";
  if (parsed->kind == front_end::AddressKind::kFile) return CaptureFileRefusal(parsed->path, folder);
  // usb://VID:PID names a printer by its ids, not by a path.
  if (parsed->path.empty()) return "";
  return DeviceNodeRefusal(parsed->path);
}

std::string PrepareCaptureFolder(const std::string& folder, std::string& why) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    why = "cannot create " + folder + ": " + error.message();
    return "";
  }
  std::string resolved = Resolved(folder);
  if (resolved.empty()) why = "cannot resolve " + folder;
  return resolved;
}

}  // namespace pelcor::app
