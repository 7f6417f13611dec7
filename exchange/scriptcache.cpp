/*
 * Derives the path of a script's compiled image and decides, from file status alone, whether that
 * image may stand in for a fresh compile; what the image contains is not examined here.
 */
#include "exchange/scriptcache.h"

#include <sys/stat.h>

namespace tarnel {
namespace {

bool IsZero(const timespec& t) {
    return t.tv_sec == 0 && t.tv_nsec == 0;
}

bool Earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

std::string SccPathFor(std::string_view scriptPath) {
    size_t slash = scriptPath.rfind('/');
    size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = scriptPath.rfind('.');
    // A dot before the file name belongs to a directory: for "a.b/login" dot is 1 and nameStart is
    // 4, so the result is "a.b/login.scc".
    if (dot == std::string_view::npos || dot < nameStart) return std::string(scriptPath) + ".scc";
    return std::string(scriptPath.substr(0, dot + 1)) + "scc";
}

bool SccIsCurrent(const std::string& sccPath, const std::string& scriptPath) {
    if (sccPath == scriptPath) return false;
    struct stat scc {};
    struct stat script {};
    if (stat(sccPath.c_str(), &scc) != 0 || stat(scriptPath.c_str(), &script) != 0) return false;
    if (!S_ISREG(scc.st_mode) || !S_ISREG(script.st_mode)) return false;
    if (IsZero(scc.st_mtim) || IsZero(script.st_mtim)) return true;
    // Equal times count as current.
    return !Earlier(scc.st_mtim, script.st_mtim);
}

}  // namespace tarnel
