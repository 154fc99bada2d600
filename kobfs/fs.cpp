// kobfs through libfuse's low-level interface. An inode number names an entry
// of one state of the catalogue: the state's number (it grows each time the
// catalogue is read again), the entry's kind, partition and record. A number
// from an earlier state is stale (ESTALE), and the kernel looks the path up
// again.
#define FUSE_USE_VERSION 312
#include "kobfs/fs.h"

#include "platform/threads.h"

#include <fuse3/fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

namespace {

// The kernel keeps names, attributes and directory listings for long: a
// change of the catalogue is looked for about once a second by a thread of
// its own, which reads the catalogue again and tells the kernel to forget
// what it keeps of the top directory (and with it everything below).
constexpr double CACHE_SECONDS = 24 * 3600;
constexpr auto CHECK_EVERY = std::chrono::seconds(1);

struct STATE {
    std::shared_ptr<tree::CATALOGUE> catalogue;
    std::uint64_t generation = 1;
};

// The module's state: the catalogue being served, and the watch over its
// files.
namespace served {
tree::SETTINGS settings;
std::mutex lock; // guards now
STATE now;
uid_t uid = 0;
gid_t gid = 0;
bool no_opendir = false; // the kernel opens directories without asking
fuse_session* session = nullptr;
std::mutex watch_lock; // guards stop
std::condition_variable wake;
bool stop = false;
} // namespace served

STATE current() {
    std::lock_guard<std::mutex> hold(served::lock);
    return served::now;
}

// Reads the catalogue again when its files have changed, and has the kernel
// forget the old top directory.
void reload_if_changed() {
    const STATE old = current();
    if (!tree::CHANGED(*old.catalogue)) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(served::lock);
        served::now.catalogue = tree::OPEN(served::settings);
        ++served::now.generation;
    }
    std::vector<tree::ENTRY> top;
    tree::LIST(*old.catalogue, tree::ID{}, top);
    for (const tree::ENTRY& e : top) {
        fuse_lowlevel_notify_inval_entry(served::session, FUSE_ROOT_ID, e.name.c_str(),
                                         e.name.size());
    }
    fuse_lowlevel_notify_inval_inode(served::session, FUSE_ROOT_ID, 0, 0);
}

void watch(void*) {
    std::unique_lock<std::mutex> hold(served::watch_lock);
    while (!served::wake.wait_for(hold, CHECK_EVERY, [] { return served::stop; })) {
        hold.unlock();
        reload_if_changed();
        hold.lock();
    }
}

constexpr std::uint64_t GENERATION_SHIFT = 40;

fuse_ino_t ino_of(const STATE& s, tree::ID id) {
    if (id.kind == tree::KIND::ROOT) {
        return FUSE_ROOT_ID;
    }
    return (s.generation << GENERATION_SHIFT) | (static_cast<std::uint64_t>(id.kind) << 36) |
           (static_cast<std::uint64_t>(id.partition) << 32) | static_cast<std::uint32_t>(id.record);
}

// The entry an inode number names in the state s; ESTALE for an earlier state.
int id_of(const STATE& s, fuse_ino_t ino, tree::ID& id) {
    if (ino == FUSE_ROOT_ID) {
        id = tree::ID{};
        return 0;
    }
    if ((ino >> GENERATION_SHIFT) != s.generation) {
        return ESTALE;
    }
    const unsigned kind = (ino >> 36) & 15;
    if (kind > static_cast<unsigned>(tree::KIND::DESCRIPT)) {
        return ENOENT;
    }
    id.kind = static_cast<tree::KIND>(kind);
    id.partition = static_cast<std::uint8_t>((ino >> 32) & 15);
    id.record = static_cast<std::int32_t>(static_cast<std::uint32_t>(ino));
    return 0;
}

void fill_stat(const STATE& s, tree::ID id, const tree::ATTR& a, struct stat& st) {
    st = {};
    st.st_ino = ino_of(s, id);
    st.st_mode = a.directory ? (S_IFDIR | 0555) : (S_IFREG | 0444);
    st.st_nlink = a.links;
    st.st_uid = served::uid;
    st.st_gid = served::gid;
    st.st_size = static_cast<off_t>(a.size);
    // In 512-byte units, so that du and ncdu count the catalogued size.
    st.st_blocks = static_cast<blkcnt_t>((a.size + 511) / 512);
    st.st_blksize = 4096;
    st.st_mtim.tv_sec = static_cast<time_t>(a.mtime);
    st.st_atim = st.st_mtim;
    st.st_ctim = st.st_mtim;
}

int entry_of(const STATE& s, tree::ID id, fuse_entry_param& e) {
    e = {};
    tree::ATTR a;
    const int error = tree::ATTRIBUTES(*s.catalogue, id, a);
    if (error != 0) {
        return error;
    }
    e.ino = ino_of(s, id);
    e.generation = 1;
    fill_stat(s, id, a, e.attr);
    e.attr_timeout = CACHE_SECONDS;
    e.entry_timeout = CACHE_SECONDS;
    return 0;
}

void on_init(void*, fuse_conn_info* conn) {
    // Attributes come with the names, so that du and find need no request
    // per file.
    if (conn->capable & FUSE_CAP_READDIRPLUS) {
        conn->want |= FUSE_CAP_READDIRPLUS;
    }
    conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    served::no_opendir = (conn->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
}

void on_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    const STATE s = current();
    tree::ID dir, found;
    int error = id_of(s, parent, dir);
    if (error == 0) {
        error = tree::LOOKUP(*s.catalogue, dir, name, found);
    }
    fuse_entry_param e;
    if (error == 0) {
        error = entry_of(s, found, e);
    }
    if (error != 0) {
        fuse_reply_err(req, error);
        return;
    }
    fuse_reply_entry(req, &e);
}

void on_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    const STATE s = current();
    tree::ID id;
    tree::ATTR a;
    int error = id_of(s, ino, id);
    if (error == 0) {
        error = tree::ATTRIBUTES(*s.catalogue, id, a);
    }
    if (error != 0) {
        fuse_reply_err(req, error);
        return;
    }
    struct stat st;
    fill_stat(s, id, a, st);
    fuse_reply_attr(req, &st, CACHE_SECONDS);
}

// Directories need no handle: the kernel opens them itself where it can
// (and then keeps their listings), and each read asks the tree for the
// entries from its offset on.
void on_opendir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    if (served::no_opendir) {
        fuse_reply_err(req, ENOSYS);
        return;
    }
    fi->cache_readdir = 1;
    fi->keep_cache = 1;
    fuse_reply_open(req, fi);
}

// Entries 0 and 1 are "." and ".."; entry k + 2 is the directory's k-th. A
// damaged directory fails here with EIO.
void reply_listing(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, bool plus) {
    const STATE s = current();
    tree::ID dir;
    std::vector<tree::ENTRY> entries;
    const auto first = static_cast<std::size_t>(offset);
    // No entry takes less than 24 bytes of the reply.
    const std::size_t most = size / 24 + 1;
    int error = id_of(s, ino, dir);
    if (error == 0) {
        error = tree::LIST(*s.catalogue, dir, entries, first > 2 ? first - 2 : 0, most);
    }
    if (error != 0) {
        fuse_reply_err(req, error);
        return;
    }
    std::vector<char> buffer(size);
    std::size_t used = 0;
    const std::size_t base = first > 2 ? first - 2 : 0; // entry number of entries[0]
    for (std::size_t k = first; k < base + entries.size() + 2; ++k) {
        const tree::ENTRY* entry = k < 2 ? nullptr : &entries[k - 2 - base];
        const char* name = k == 0 ? "." : k == 1 ? ".." : entry->name.c_str();
        const auto next = static_cast<off_t>(k + 1);
        std::size_t n = 0;
        if (plus) {
            fuse_entry_param e{};
            if (!entry) {
                // The kernel takes no entry for these; the number is enough.
                e.attr.st_ino = k == 0 ? ino : FUSE_ROOT_ID;
                e.attr.st_mode = S_IFDIR;
            } else if (entry_of(s, entry->id, e) != 0) {
                e = {};
                e.attr.st_ino = ino_of(s, entry->id);
            }
            n = fuse_add_direntry_plus(req, buffer.data() + used, size - used, name, &e, next);
        } else {
            struct stat st {};
            if (!entry) {
                st.st_ino = k == 0 ? ino : FUSE_ROOT_ID;
                st.st_mode = S_IFDIR;
            } else {
                st.st_ino = ino_of(s, entry->id);
                const bool file =
                    entry->id.kind == tree::KIND::FILE || entry->id.kind == tree::KIND::DESCRIPT;
                st.st_mode = file ? S_IFREG : S_IFDIR;
            }
            n = fuse_add_direntry(req, buffer.data() + used, size - used, name, &st, next);
        }
        if (n > size - used) {
            break; // the rest comes with the next request
        }
        used += n;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void on_readdir(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, fuse_file_info*) {
    reply_listing(req, ino, size, offset, false);
}

void on_readdirplus(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset,
                    fuse_file_info*) {
    reply_listing(req, ino, size, offset, true);
}

// An open DESCRIPT.ION: its bytes as they were when it was opened.
void on_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    const STATE s = current();
    tree::ID id;
    auto bytes = std::make_unique<std::string>();
    int error = id_of(s, ino, id);
    if (error == 0) {
        error = tree::CONTENT(*s.catalogue, id, *bytes);
    }
    if (error != 0) {
        fuse_reply_err(req, error);
        return;
    }
    fi->fh = reinterpret_cast<std::uint64_t>(bytes.get());
    if (fuse_reply_open(req, fi) == 0) {
        bytes.release();
    }
}

void on_read(fuse_req_t req, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* fi) {
    const std::string& bytes = *reinterpret_cast<std::string*>(fi->fh);
    const auto from = static_cast<std::size_t>(offset) < bytes.size()
                          ? static_cast<std::size_t>(offset)
                          : bytes.size();
    // The kernel may release the file as soon as it has the reply, on
    // another thread, while this one is still in the call that sends it: the
    // reply is sent from a copy of its own.
    const std::string piece = bytes.substr(from, std::min(size, bytes.size() - from));
    fuse_reply_buf(req, piece.data(), piece.size());
}

void on_release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    delete reinterpret_cast<std::string*>(fi->fh);
    fuse_reply_err(req, 0);
}

int xattrs_of(fuse_ino_t ino, std::vector<std::pair<std::string, std::string>>& xattrs) {
    const STATE s = current();
    tree::ID id;
    int error = id_of(s, ino, id);
    if (error == 0) {
        error = tree::XATTRS(*s.catalogue, id, xattrs);
    }
    return error;
}

// A value or list: its size when asked for the size, ERANGE when it does not fit.
void reply_bytes(fuse_req_t req, const std::string& bytes, std::size_t size) {
    if (size == 0) {
        fuse_reply_xattr(req, bytes.size());
    } else if (bytes.size() > size) {
        fuse_reply_err(req, ERANGE);
    } else {
        fuse_reply_buf(req, bytes.data(), bytes.size());
    }
}

void on_getxattr(fuse_req_t req, fuse_ino_t ino, const char* name, std::size_t size) {
    std::vector<std::pair<std::string, std::string>> xattrs;
    const int error = xattrs_of(ino, xattrs);
    if (error != 0) {
        fuse_reply_err(req, error);
        return;
    }
    for (const auto& [key, value] : xattrs) {
        if (key == name) {
            reply_bytes(req, value, size);
            return;
        }
    }
    fuse_reply_err(req, ENODATA);
}

void on_listxattr(fuse_req_t req, fuse_ino_t ino, std::size_t size) {
    std::vector<std::pair<std::string, std::string>> xattrs;
    const int error = xattrs_of(ino, xattrs);
    if (error != 0) {
        fuse_reply_err(req, error);
        return;
    }
    std::string list;
    for (const auto& xattr : xattrs) {
        list += xattr.first;
        list += '\0';
    }
    reply_bytes(req, list, size);
}

fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops{};
    ops.init = on_init;
    ops.lookup = on_lookup;
    ops.getattr = on_getattr;
    ops.opendir = on_opendir;
    ops.readdir = on_readdir;
    ops.readdirplus = on_readdirplus;
    ops.open = on_open;
    ops.read = on_read;
    ops.release = on_release;
    ops.getxattr = on_getxattr;
    ops.listxattr = on_listxattr;
    return ops;
}

} // namespace

int RUN(const MOUNT& mount) {
    served::settings = mount.settings;
    served::now.catalogue = tree::OPEN(mount.settings);
    served::now.generation = 1;
    served::uid = ::getuid();
    served::gid = ::getgid();

    std::vector<std::string> words = {"kobfs"};
    std::string options = "default_permissions,fsname=kobfs,subtype=kobfs";
    for (const std::string& o : mount.options) {
        options += "," + o;
    }
    // Last, so that no option of the user's makes it writable.
    options += ",ro";
    words.push_back("-o");
    words.push_back(options);
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    const fuse_lowlevel_ops ops = operations();
    fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    if (se == nullptr) {
        return 2; // libfuse has said why
    }
    int code = 2;
    if (fuse_set_signal_handlers(se) == 0) {
        if (fuse_session_mount(se, mount.mountpoint.c_str()) == 0) {
            fuse_daemonize(mount.foreground ? 1 : 0);
            served::session = se;
            served::stop = false;
            threads::Crew watcher;
            threads::start(watcher, 1, watch, nullptr);
            fuse_loop_config* loop = fuse_loop_cfg_create();
            fuse_loop_cfg_set_clone_fd(loop, 0);
            fuse_loop_cfg_set_max_threads(loop, 16);
            // An end by a signal is as clean as an unmount.
            code = fuse_session_loop_mt(se, loop) >= 0 ? 0 : 1;
            fuse_loop_cfg_destroy(loop);
            {
                std::lock_guard<std::mutex> hold(served::watch_lock);
                served::stop = true;
            }
            served::wake.notify_all();
            threads::join(watcher);
            fuse_session_unmount(se);
        }
        fuse_remove_signal_handlers(se);
    }
    fuse_session_destroy(se);
    fuse_opt_free_args(&args);
    return code;
}

} // namespace fs
