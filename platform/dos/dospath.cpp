#include "platform/dos/dospath.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>

namespace {

std::map<char, std::string> ReadDriveMap() {
  std::map<char, std::string> drives;
  drives['Z'] = "/";
  const char* env = std::getenv("OS2_DRIVES");
  if (env == nullptr) return drives;
  std::string spec(env);
  size_t pos = 0;
  while (pos <= spec.size()) {
    size_t end = spec.find(';', pos);
    if (end == std::string::npos) end = spec.size();
    std::string entry = spec.substr(pos, end - pos);
    size_t eq = entry.find('=');
    if (eq == 1 && std::isalpha(static_cast<unsigned char>(entry[0]))) {
      std::string dir = entry.substr(2);
      size_t comma = dir.find(',');
      if (comma != std::string::npos) dir.resize(comma);
      drives[static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])))] = dir;
    }
    pos = end + 1;
  }
  return drives;
}

}  // namespace

APIRET PlatResolvePath(PCSZ pszPath, std::string& hostPath) {
  if (pszPath == nullptr || *pszPath == '\0') return ERROR_PATH_NOT_FOUND;
  std::string path(pszPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    auto drives = ReadDriveMap();
    auto it = drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
    if (it == drives.end()) return ERROR_NOT_READY;
    if (it->second.empty()) return ERROR_NOT_READY;
    std::string rest = path.substr(2);
    if (rest.empty() || rest[0] != '/') rest = "/" + rest;
    std::string root = it->second;
    if (!root.empty() && root.back() == '/') root.pop_back();
    hostPath = root + rest;
    return NO_ERROR;
  }
  hostPath = path;
  return NO_ERROR;
}

std::string PlatHostToDrivePath(const std::string& hostPath) {
  auto drives = ReadDriveMap();
  char best = 'Z';
  size_t bestLen = 0;
  for (const auto& [letter, dir] : drives) {
    std::string root = dir;
    if (!root.empty() && root.back() == '/') root.pop_back();
    if (root.empty()) continue;
    if (hostPath.compare(0, root.size(), root) == 0 &&
        (hostPath.size() == root.size() || hostPath[root.size()] == '/') && root.size() > bestLen) {
      best = letter;
      bestLen = root.size();
    }
  }
  std::string rest = hostPath.substr(bestLen);
  for (char& c : rest)
    if (c == '/') c = '\\';
  if (rest.empty() || rest[0] != '\\') rest = "\\" + rest;
  return std::string(1, best) + ":" + rest;
}
