#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "tools/tarnel/mimemessage.h"

namespace tarnel::tool {

TMimeMessageFunction LoadMimeModule(std::string& error) {
    static TMimeMessageFunction loaded = nullptr;
    if (loaded) return loaded;
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        error = "cannot find the tarnel binary";
        return nullptr;
    }
    std::string dir(exe, static_cast<size_t>(n));
    dir.resize(dir.rfind('/') + 1);
    // The build tree keeps the module next to the binary; an installed tree in the private
    // library directory, TARNEL_MIME_MODULE_DIR relative to the binary's.
    for (const std::string& path :
         {dir + kMimeModuleName, dir + TARNEL_MIME_MODULE_DIR + "/" + kMimeModuleName}) {
        if (::access(path.c_str(), F_OK) != 0) continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            error = ::dlerror();
            return nullptr;
        }
        loaded = reinterpret_cast<TMimeMessageFunction>(::dlsym(module, kMimeMessageSymbol));
        if (!loaded) error = path + " lacks " + kMimeMessageSymbol;
        return loaded;
    }
    error = std::string("cannot find ") + kMimeModuleName + " next to " + dir;
    return nullptr;
}

}  // namespace tarnel::tool
