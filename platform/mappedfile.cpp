// Record files mapped whole and read-only, guarded so that a fault is a read error of that file.
#include "platform/files.h"
#include "platform/files_impl.h"

#include "platform/doserror.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <cerrno>
#include <iterator>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Mappings closed and not yet taken down (see close_mapped); a few at most,
// since every open takes them down first.
struct KEPTMAP {
    void* data = nullptr;
    std::size_t size = 0;
};
KEPTMAP kept_maps[8];
std::size_t kept_count = 0;

void unmap_kept() {
    for (std::size_t i = 0; i < kept_count; ++i) {
        ::munmap(kept_maps[i].data, kept_maps[i].size);
    }
    kept_count = 0;
}

} // namespace

int open_mapped(MappedFile& file, std::string_view dos_path) {
    unmap_kept();
    file = MappedFile{};
    int fd = -1;
    struct stat st;
    int error = open_for_reading(dos_path, fd, st);
    if (error != 0) {
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return doserror::ACCESS_DENIED;
    }
    if (st.st_size > 0) {
        void* data =
            ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            int err = errno;
            ::close(fd);
            return dos_error(err);
        }
        file.data = static_cast<const unsigned char*>(data);
        file.size = static_cast<std::size_t>(st.st_size);
        // Reported by its name without the directory, as every read error
        // of a catalogue file is.
        process::guard_mapping(data, file.size, paths::base_name(dos_path));
    }
    ::close(fd);
    file.open = true;
    return 0;
}

void close_mapped(MappedFile& file) {
    if (file.data && file.size > 0) {
        process::unguard_mapping(file.data);
        void* data = const_cast<unsigned char*>(file.data);
        if (kept_count < std::size(kept_maps)) {
            kept_maps[kept_count++] = KEPTMAP{data, file.size};
        } else {
            ::munmap(data, file.size);
        }
    }
    file = MappedFile{};
}

} // namespace files
