// SPDX-License-Identifier: Apache-2.0
// Loading, pinning and programming the mirror data plane.
#include "erspan_linux/dataplane.h"

#include <bpf/bpf.h>
#include <bpf/libbpf.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "erspan_mirror.skel.h"

namespace erspan_linux {
namespace {

// The records the programs read, as the kernel sees them on every side.
static_assert(sizeof(erspan_dp_observe) == 56);
// The asserts fix the layout byte by byte. The vlan at 16 is followed by family at 18, ttl at 19
// and dscp at 20, reserved21 fills up to 24, and the two 16-byte addresses at 24 and 40 end at 56,
// the asserted size. Moving or resizing a field stops the build here instead of making the
// programs read shifted data.
static_assert(offsetof(erspan_dp_observe, out_ifindex) == 0);
static_assert(offsetof(erspan_dp_observe, src_mac) == 4);
static_assert(offsetof(erspan_dp_observe, dst_mac) == 10);
static_assert(offsetof(erspan_dp_observe, vlan) == 16);
static_assert(offsetof(erspan_dp_observe, family) == 18);
static_assert(offsetof(erspan_dp_observe, ttl) == 19);
static_assert(offsetof(erspan_dp_observe, dscp) == 20);
static_assert(offsetof(erspan_dp_observe, reserved21) == 21);
static_assert(offsetof(erspan_dp_observe, src) == 24);
static_assert(offsetof(erspan_dp_observe, dst) == 40);
static_assert(sizeof(erspan_dp_session) == 8);
static_assert(offsetof(erspan_dp_session, ob_index) == 0);
static_assert(offsetof(erspan_dp_session, dirs) == 4);
static_assert(sizeof(erspan_dp_seq) == 8);
static_assert(offsetof(erspan_dp_seq, next) == 0);
static_assert(offsetof(erspan_dp_seq, reserved4) == 4);
// Six 8-byte counters make 48 bytes. That is a multiple of 8, so the per-CPU slots the kernel
// hands out follow each other exactly as the elements of a std::vector do.
static_assert(sizeof(erspan_dp_stats) == 48);
static_assert(offsetof(erspan_dp_stats, sent) == 0);
static_assert(offsetof(erspan_dp_stats, bytes) == 8);
static_assert(offsetof(erspan_dp_stats, truncated) == 16);
static_assert(offsetof(erspan_dp_stats, drop_unresolved) == 24);
static_assert(offsetof(erspan_dp_stats, drop_too_big) == 32);
static_assert(offsetof(erspan_dp_stats, drop_no_room) == 40);
static_assert(sizeof(erspan_dp_pending) == 16);
static_assert(offsetof(erspan_dp_pending, armed) == 0);
static_assert(offsetof(erspan_dp_pending, ob_index) == 4);
static_assert(offsetof(erspan_dp_pending, src_ifindex) == 8);
static_assert(offsetof(erspan_dp_pending, reserved12) == 12);

std::string errnoText(int err)
{
    // Takes either sign, because system calls leave a positive errno while libbpf returns a
    // negative one: 2 and -2 give the same text.
    return std::strerror(err < 0 ? -err : err);
}

// libbpf's own messages: its warnings only, with its name in front.
int libbpfPrint(libbpf_print_level level, const char* format, va_list args)
{
    if (level != LIBBPF_WARN) {
        return 0;
    }
    std::fputs("erspan-agent: ", stderr);
    return std::vfprintf(stderr, format, args);
}

// An instance names directories and files: a plain name only.
bool validInstance(const std::string& name)
{
    // The name becomes lockDir/NAME.lock and bpffs/erspan_cc/NAME. Refusing a leading dot rules
    // out "." and "..", and the character list below has no '/', so the result stays one path
    // component.
    if (name.empty() || name.size() > 64 || name[0] == '.') {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool makeDirs(const std::string& path, mode_t mode, std::string& error)
{
    // Creates each prefix in turn: "/run/x" makes "/run", then "/run/x". Starting at 1 keeps a
    // leading '/' from yielding an empty first part. A directory that exists already passes
    // through EEXIST and keeps its own mode.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
                error = part + ": " + errnoText(errno);
                return false;
            }
        }
    }
    return true;
}

bool isBpffs(const std::string& path)
{
    struct statfs fs {};
    // A path that does not exist fails statfs and also counts as "not bpffs", so open() creates
    // and mounts in either case. The cast matters where f_type is a signed 32-bit type, since the
    // magic has its top bit set.
    return statfs(path.c_str(), &fs) == 0 && static_cast<unsigned long>(fs.f_type) == BPF_FS_MAGIC;
}

// Ties a pin's file name to its map. The map is reached through a function because its pointer
// exists only once a skeleton has been opened.
struct MapPin {
    const char* name;
    bpf_map* (*of)(erspan_mirror*);
};

// The order must match the progs array in pinPrograms(), which pairs the two by index.
const char* const kProgramPins[] = {"prog_ingress", "prog_egress"};

// Pinning, adoption, the completeness check and the clean-up all walk this table. A map added here
// makes older pin directories incomplete, so open() removes them and starts afresh instead of
// adopting them.
const MapPin kPinned[] = {
    {"observe", [](erspan_mirror* s) { return s->maps.observe; }},
    {"sessions", [](erspan_mirror* s) { return s->maps.sessions; }},
    {"seq", [](erspan_mirror* s) { return s->maps.seq; }},
    {"ob_stats", [](erspan_mirror* s) { return s->maps.ob_stats; }},
    {"port_stats", [](erspan_mirror* s) { return s->maps.port_stats; }},
};

// Errors are ignored on purpose, so a half-filled directory can be cleaned as well. Unlinking
// drops just the pin's own reference: a map or program still held by a descriptor or a filter
// lives on. The rmdir fails, and leaves the directory, if something else is in it.
void removePinDir(const std::string& dir)
{
    for (const MapPin& pin : kPinned) {
        unlink((dir + "/" + pin.name).c_str());
    }
    for (const char* pin : kProgramPins) {
        unlink((dir + "/" + pin).c_str());
    }
    rmdir(dir.c_str());
}

// The program pins are not checked, because adoption replaces them anyway. The maps carry the
// state, and one missing map makes the set unusable.
bool allMapsPinned(const std::string& dir)
{
    for (const MapPin& pin : kPinned) {
        if (access((dir + "/" + pin.name).c_str(), F_OK) != 0) {
            return false;
        }
    }
    return true;
}

bool emptyDir(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    // A directory that cannot be read counts as not empty, which keeps the destructor from
    // unmounting it.
    if (dir == nullptr) {
        return false;
    }
    bool empty = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // A new bpffs shows the kernel's own iterators; they are not pins.
        empty =
            empty && (name == "." || name == ".." || name == "maps.debug" || name == "progs.debug");
    }
    closedir(dir);
    return empty;
}

erspan_dp_observe entryOf(const CopyTarget& t)
{
    // Value initialisation zeroes the reserved bytes too, so no stack content reaches the map.
    erspan_dp_observe e{};
    e.out_ifindex = t.outIfIndex;
    std::memcpy(e.src_mac, t.srcMac.data(), 6);
    std::memcpy(e.dst_mac, t.dstMac.data(), 6);
    e.vlan = t.vlan;
    e.family = static_cast<erspan_u8>(t.v6 ? ERSPAN_DP_FAMILY_V6 : ERSPAN_DP_FAMILY_V4);
    e.ttl = t.ttl;
    e.dscp = t.dscp;
    std::memcpy(e.src, t.src.data(), 16);
    std::memcpy(e.dst, t.dst.data(), 16);
    return e;
}

}  // namespace

// Works in a fixed order: take the instance's lock, make sure of bpffs, then either adopt a
// complete set of pins or clear the leftovers and load anew. The lock comes first because the
// later steps remove pins and filters that a running agent would still be using. A failure returns
// nullptr, and the destructor then acts on whatever members were set up to that point.
std::unique_ptr<DataPlane> DataPlane::open(const DataPlaneConfig& config, std::string& error,
                                           std::vector<std::string>& notes)
{
    if (!validInstance(config.instance)) {
        error = "data plane instance \"" + config.instance +
                "\": expected a plain name (letters, digits, '_', '-', '.')";
        return nullptr;
    }
    std::unique_ptr<DataPlane> dp(new DataPlane());
    libbpf_set_print(libbpfPrint);

    // One agent per instance: the lock is held for the process's life.
    if (!makeDirs(config.lockDir, 0755, error)) {
        error = "lock directory " + error;
        return nullptr;
    }
    dp->lockPath_ = config.lockDir + "/" + config.instance + ".lock";
    // The file is opened without O_TRUNC, so the pid of a current holder can still be read when
    // the lock is refused. O_CLOEXEC keeps an executed child from inheriting the descriptor, and
    // with it the lock.
    dp->lockFd_ = ::open(dp->lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (dp->lockFd_ < 0) {
        error = dp->lockPath_ + ": " + errnoText(errno);
        return nullptr;
    }
    if (flock(dp->lockFd_, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        const ssize_t n = pread(dp->lockFd_, pid, sizeof(pid) - 1, 0);
        // pread gives -1 on an error and 0 for an empty file; both end in an empty string, and the
        // message then leaves the pid out.
        pid[n > 0 ? n : 0] = '\0';
        error = "the data plane of \"" + config.instance + "\" is held by another erspan-agent" +
                (pid[0] != '\0' ? " (pid " + std::string(pid, std::strcspn(pid, "\n")) + ")" : "") +
                " (lock " + dp->lockPath_ + ")";
        ::close(dp->lockFd_);
        dp->lockFd_ = -1;
        dp->lockPath_.clear();  // not ours to remove
        return nullptr;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    // The pid serves the message above alone. Exclusion rests on flock, so a failed write is a
    // note and not an error.
    if (ftruncate(dp->lockFd_, 0) != 0 ||
        pwrite(dp->lockFd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        notes.push_back("could not write the pid into " + dp->lockPath_);
    }

    if (!isBpffs(config.bpffs)) {
        if (!makeDirs(config.bpffs, 0700, error) ||
            mount("bpf", config.bpffs.c_str(), "bpf", 0, "mode=0700") != 0) {
            // The right-hand side is built before error is overwritten: it holds makeDirs' reason
            // if that failed, and is empty if mount failed, when errno is used. This relies on the
            // caller passing error in empty.
            error = config.bpffs +
                    " is not a BPF file system and one could not be mounted there: " +
                    (error.empty() ? errnoText(errno) : error) +
                    " (the data plane's maps are pinned in bpffs; see --bpffs)";
            return nullptr;
        }
        // Set just for a mount made here, so the destructor leaves a bpffs that was already there
        // mounted.
        dp->mountedBpffs_ = config.bpffs;
        notes.push_back("mounted a BPF file system on " + config.bpffs);
    }
    dp->pinDir_ = config.bpffs + "/erspan_cc/" + config.instance;
    dp->persistent_ = config.persistent;
    // Kept apart from persistent_, because removeAll() clears it to turn a warm stop into a full
    // teardown.
    dp->keep_ = config.persistent;
    // User space reads and writes a per-CPU map value as one slot for each possible CPU, not each
    // online one. The count sizes the statistics buffers, so too small a value would make the
    // calls fail.
    const int cpus = libbpf_num_possible_cpus();
    dp->cpus_ = cpus > 0 ? cpus : 1;
    struct stat st {};
    const bool pinned = stat(dp->pinDir_.c_str(), &st) == 0;
    // Pins are adopted when persistence is wanted and the set of maps is complete. A partial set,
    // or any set when persistence is off, falls through to removal and a fresh start.
    if (config.persistent && pinned && allMapsPinned(dp->pinDir_)) {
        if (!dp->adoptPins(error, notes)) {
            return nullptr;
        }
        return dp;
    }
    if (pinned) {
        removePinDir(dp->pinDir_);
        notes.push_back("removed a stale data plane left by an agent that did not stop (pins in " +
                        dp->pinDir_ + ")");
    }
    // Runs before any filter of this process is added: ours share one fixed handle and priority,
    // so a leftover in that place would make the kernel refuse the new one.
    for (const std::string& swept : TcHooks::sweepStale()) {
        notes.push_back("removed a stale mirror filter on " + swept);
    }

    dp->skel_ = erspan_mirror__open_and_load();
    if (dp->skel_ == nullptr) {
        error = "loading the mirror programs into the kernel failed: " + errnoText(errno);
        return nullptr;
    }
    if (!dp->pinMaps(error)) {
        return nullptr;
    }
    // TcHooks keeps these descriptors but the skeleton owns them, so hooks_ must be gone before
    // the skeleton is destroyed.
    dp->hooks_ = std::make_unique<TcHooks>(bpf_program__fd(dp->skel_->progs.erspan_ingress),
                                           bpf_program__fd(dp->skel_->progs.erspan_egress));
    return dp;
}

bool DataPlane::pinMaps(std::string& error)
{
    if (!makeDirs(pinDir_, 0700, error)) {
        error = "pin directory " + error;
        return false;
    }
    for (const MapPin& pin : kPinned) {
        const std::string path = pinDir_ + "/" + pin.name;
        // Pinning onto an existing path fails with EEXIST, which is why open() clears an old pin
        // directory before it gets here.
        const int err = bpf_map__pin(pin.of(skel_), path.c_str());
        if (err != 0) {
            error = "pinning " + path + ": " + errnoText(err);
            return false;
        }
    }
    return !persistent_ || pinPrograms(error);
}

bool DataPlane::pinPrograms(std::string& error)
{
    // A filter left behind names them, and so can bpftool.
    bpf_program* progs[] = {skel_->progs.erspan_ingress, skel_->progs.erspan_egress};
    for (size_t i = 0; i < 2; ++i) {
        const std::string path = pinDir_ + "/" + kProgramPins[i];
        // A program pin cannot be overwritten, and on adoption the previous agent's pins are still
        // here. Removing the name does not unload a program that a filter is using.
        unlink(path.c_str());
        const int err = bpf_program__pin(progs[i], path.c_str());
        if (err != 0) {
            error = "pinning " + path + ": " + errnoText(err);
            return false;
        }
    }
    return true;
}

bool DataPlane::adoptPins(std::string& error, std::vector<std::string>& notes)
{
    // The maps are the pinned ones, so the copies' sequence numbers, the
    // entries and the counters go on; the programs are loaded anew on them.
    skel_ = erspan_mirror__open();
    if (skel_ == nullptr) {
        error = "opening the mirror programs failed: " + errnoText(errno);
        return false;
    }
    for (const MapPin& pin : kPinned) {
        const std::string path = pinDir_ + "/" + pin.name;
        const int fd = bpf_obj_get(path.c_str());
        // The descriptors must be swapped between open and load, since libbpf refuses to change a
        // map's descriptor once the object is loaded. The errno is saved in err before close() can
        // change it.
        const int err = fd < 0 ? -errno : bpf_map__reuse_fd(pin.of(skel_), fd);
        if (fd >= 0) {
            ::close(fd);  // reuse_fd keeps a duplicate
        }
        if (err != 0) {
            error = "the pinned map " + path + " cannot be used (" + errnoText(err) + "); remove " +
                    pinDir_ + " to start afresh";
            return false;
        }
    }
    if (erspan_mirror__load(skel_) != 0) {
        error = "loading the mirror programs onto the pinned maps failed: " + errnoText(errno) +
                " (maps of another version? remove " + pinDir_ + " to start afresh)";
        return false;
    }
    if (!pinPrograms(error)) {
        return false;
    }
    hooks_ = std::make_unique<TcHooks>(bpf_program__fd(skel_->progs.erspan_ingress),
                                       bpf_program__fd(skel_->progs.erspan_egress));
    // Fills sessions_ and targets_ from the adopted maps; the counts below are derived from them,
    // so this has to come first.
    readBack();
    // Counts users as addSession() and program() would have acquired them, so that later releases
    // balance. With port 3 mirrored both ways and two observe entries leaving by port 5, this
    // gives ingress 3: 1, egress 3: 1 and egress 5: 2.
    std::map<std::pair<uint32_t, TcDir>, uint32_t> wanted;
    for (const auto& [ifIndex, session] : sessions_) {
        if ((session.dirs & ERSPAN_DP_RX) != 0) {
            ++wanted[{ifIndex, TcDir::Ingress}];
        }
        if ((session.dirs & ERSPAN_DP_TX) != 0) {
            ++wanted[{ifIndex, TcDir::Egress}];
        }
    }
    for (const auto& [ob, target] : targets_) {
        // An entry without an out port holds no filter, in step with program() and unprogram().
        if (target.outIfIndex != 0) {
            ++wanted[{target.outIfIndex, TcDir::Egress}];
        }
    }
    hooks_->reconcile(wanted, notes);
    adopted_ = true;
    notes.push_back("adopted the data plane pinned in " + pinDir_ + ": " +
                    std::to_string(sessions_.size()) + " sessions, " +
                    std::to_string(targets_.size()) + " observe entries");
    return true;
}

void DataPlane::readBack()
{
    targets_.clear();
    sessions_.clear();
    // Tries each possible index. Entries cleared by unprogram() are all zero, so the TTL test
    // skips them as well.
    for (uint32_t ob = 0; ob < ERSPAN_DP_OBSERVE_MAX; ++ob) {
        erspan_dp_observe e{};
        if (bpf_map__lookup_elem(skel_->maps.observe, &ob, sizeof ob, &e, sizeof e, 0) != 0 ||
            e.ttl == 0) {
            continue;  // never programmed (a programmed entry always has a TTL)
        }
        CopyTarget t;
        t.outIfIndex = e.out_ifindex;
        std::memcpy(t.srcMac.data(), e.src_mac, 6);
        std::memcpy(t.dstMac.data(), e.dst_mac, 6);
        t.vlan = e.vlan;
        t.v6 = e.family == ERSPAN_DP_FAMILY_V6;
        t.ttl = e.ttl;
        t.dscp = e.dscp;
        std::memcpy(t.src.data(), e.src, 16);
        std::memcpy(t.dst.data(), e.dst, 16);
        targets_[ob] = t;
    }
    uint32_t key = 0;
    uint32_t next = 0;
    const void* at = nullptr;
    // A null key asks for the first entry; after that the kernel returns the one following key.
    // The last key is copied out of next, so input and output stay separate buffers.
    while (bpf_map__get_next_key(skel_->maps.sessions, at, &next, sizeof next) == 0) {
        erspan_dp_session value{};
        if (bpf_map__lookup_elem(skel_->maps.sessions, &next, sizeof next, &value, sizeof value,
                                 0) == 0) {
            sessions_[next] = Session{value.ob_index, value.dirs};
        }
        key = next;
        at = &key;
    }
}

void DataPlane::removeAll()
{
    // delSession() erases the element, so the loop takes begin() afresh each time instead of
    // advancing an iterator that would be invalid. Sessions go before targets, so no port still
    // feeds an entry that is being cleared.
    while (!sessions_.empty()) {
        delSession(sessions_.begin()->first);
    }
    while (!targets_.empty()) {
        unprogram(targets_.begin()->first);
    }
    keep_ = false;
}

void DataPlane::unpinMaps()
{
    // The path is empty when open() gave up before choosing it, for instance because another agent
    // holds the lock; that agent's pins are then left alone.
    if (!pinDir_.empty()) {
        removePinDir(pinDir_);
        // The instance's parent goes too once no other instance uses it.
        const size_t slash = pinDir_.rfind('/');
        if (slash != std::string::npos) {
            // rmdir refuses a directory that is not empty, and that refusal is the whole test for
            // other instances.
            rmdir(pinDir_.substr(0, slash).c_str());
        }
    }
}

DataPlane::~DataPlane()
{
    if (keep_) {
        // A warm stop: filters, programs and maps stay; only our hold goes.
        if (hooks_) {
            // Without this, destroying TcHooks would run releaseAll() and take the filters down.
            hooks_->forgetAll();
        }
        hooks_.reset();
        if (skel_ != nullptr) {
            // Closes this process's descriptors. The pins keep the maps alive, and the filters and
            // pins keep the programs.
            erspan_mirror__destroy(skel_);
        }
        if (lockFd_ >= 0) {
            ::close(lockFd_);
        }
        return;
    }
    if (skel_ != nullptr) {
        // No new copies first, then no filters, then no maps.
        for (const auto& [ifIndex, session] : sessions_) {
            const uint32_t key = ifIndex;
            bpf_map__delete_elem(skel_->maps.sessions, &key, sizeof(key), 0);
        }
    }
    // Releases the filters while the skeleton still holds the program descriptors that TcHooks was
    // given.
    hooks_.reset();
    if (skel_ != nullptr) {
        erspan_mirror__destroy(skel_);
    }
    // Must come before the emptiness test below, which would otherwise find our own directory and
    // keep the mount.
    unpinMaps();
    // Our mount goes again, unless something else has pinned there since.
    if (!mountedBpffs_.empty() && emptyDir(mountedBpffs_)) {
        umount2(mountedBpffs_.c_str(), 0);
    }
    // lockFd_ is -1 if the lock was refused, so the file of the agent that holds it is not
    // removed.
    if (lockFd_ >= 0) {
        unlink(lockPath_.c_str());
        ::close(lockFd_);
    }
}

// Moves an entry without a gap. Going from out port 5 to 7, it acquires the filter on 7, writes
// the map, and then releases 5. If the write fails, 7 is released again and both the map and
// targets_ still say 5.
int DataPlane::program(uint32_t obIndex, const CopyTarget& target, std::string& error)
{
    if (obIndex >= ERSPAN_DP_OBSERVE_MAX) {
        error = "observe " + std::to_string(obIndex) + ": the data plane holds indexes below " +
                std::to_string(ERSPAN_DP_OBSERVE_MAX);
        return -ERANGE;
    }
    const auto was = targets_.find(obIndex);
    const uint32_t oldOut = was == targets_.end() ? 0 : was->second.outIfIndex;
    // An unchanged target costs no system call, so callers may hand over the same one repeatedly.
    if (was != targets_.end() && was->second == target) {
        return 0;
    }
    // With the same out port the entry already holds its reference; acquiring again would leave
    // one that nothing releases.
    if (target.outIfIndex != 0 && target.outIfIndex != oldOut) {
        const int err = hooks_->acquire(target.outIfIndex, TcDir::Egress, error);
        if (err != 0) {
            return err;
        }
    }
    const erspan_dp_observe entry = entryOf(target);
    const uint32_t key = obIndex;
    const int err = bpf_map__update_elem(skel_->maps.observe, &key, sizeof(key), &entry,
                                         sizeof(entry), BPF_ANY);
    if (err != 0) {
        if (target.outIfIndex != 0 && target.outIfIndex != oldOut) {
            hooks_->release(target.outIfIndex, TcDir::Egress);
        }
        error = "observe " + std::to_string(obIndex) + ": map update: " + errnoText(err);
        return err;
    }
    if (oldOut != 0 && oldOut != target.outIfIndex) {
        hooks_->release(oldOut, TcDir::Egress);
    }
    targets_[obIndex] = target;
    return 0;
}

void DataPlane::unprogram(uint32_t obIndex)
{
    const auto was = targets_.find(obIndex);
    if (was == targets_.end()) {
        return;
    }
    // The entry is overwritten with zeros, whose TTL of 0 is what readBack() takes for "not
    // programmed". The sequence and the counters are reset too, so a later use of the index does
    // not continue the old ones. The out port's filter is released after the entry has stopped
    // naming it.
    const uint32_t key = obIndex;
    const erspan_dp_observe none{};
    bpf_map__update_elem(skel_->maps.observe, &key, sizeof(key), &none, sizeof(none), BPF_ANY);
    const erspan_dp_seq zero{};
    bpf_map__update_elem(skel_->maps.seq, &key, sizeof(key), &zero, sizeof(zero), BPF_ANY);
    std::vector<erspan_dp_stats> zeros(static_cast<size_t>(cpus_));
    bpf_map__update_elem(skel_->maps.ob_stats, &key, sizeof(key), zeros.data(),
                         zeros.size() * sizeof(erspan_dp_stats), BPF_ANY);
    if (was->second.outIfIndex != 0) {
        hooks_->release(was->second.outIfIndex, TcDir::Egress);
    }
    targets_.erase(was);
}

// Acquires or releases one filter for each direction bit in dirs. With on set, error and err must
// be non-null and *err must be 0 on entry; with on clear they are not touched and may be null.
void DataPlane::setHooks(uint32_t ifIndex, uint32_t dirs, bool on, std::string* error, int* err)
{
    const std::pair<uint32_t, TcDir> wanted[] = {{ERSPAN_DP_RX, TcDir::Ingress},
                                                 {ERSPAN_DP_TX, TcDir::Egress}};
    for (const auto& [bit, dir] : wanted) {
        if ((dirs & bit) == 0) {
            continue;
        }
        if (!on) {
            hooks_->release(ifIndex, dir);
        } else if (*err == 0) {
            *err = hooks_->acquire(ifIndex, dir, *error);
            // Makes acquiring all or nothing: ingress is tried first, so when egress is refused
            // the ingress filter just taken is given back. If ingress itself failed, egress is not
            // tried.
            if (*err != 0 && bit == ERSPAN_DP_TX && (dirs & ERSPAN_DP_RX) != 0) {
                hooks_->release(ifIndex, TcDir::Ingress);
            }
        }
    }
}

// Adds a session or changes the one on this port. Just the difference in directions touches the
// filters: from rx to tx, egress is acquired, the map is written, then ingress is released. The
// old session keeps working until the map write, and stays in place if a step before it fails.
int DataPlane::addSession(uint32_t ifIndex, uint32_t obIndex, uint32_t dirs, std::string& error)
{
    if (obIndex >= ERSPAN_DP_OBSERVE_MAX || dirs == 0 ||
        (dirs & ~(ERSPAN_DP_RX | ERSPAN_DP_TX)) != 0) {
        error = "mirror: expected an observe index below " + std::to_string(ERSPAN_DP_OBSERVE_MAX) +
                " and rx, tx or both";
        return -EINVAL;
    }
    const auto was = sessions_.find(ifIndex);
    const uint32_t oldDirs = was == sessions_.end() ? 0 : was->second.dirs;
    int err = 0;
    setHooks(ifIndex, dirs & ~oldDirs, true, &error, &err);
    if (err != 0) {
        return err;
    }
    // A new session starts its counters at zero, while a changed one keeps counting. This happens
    // before the session entry is written, so the zeros cannot wipe out copies already counted for
    // it.
    if (was == sessions_.end()) {
        std::vector<erspan_dp_stats> zeros(static_cast<size_t>(cpus_));
        const uint32_t key = ifIndex;
        bpf_map__update_elem(skel_->maps.port_stats, &key, sizeof(key), zeros.data(),
                             zeros.size() * sizeof(erspan_dp_stats), BPF_ANY);
    }
    const erspan_dp_session value{obIndex, dirs};
    const uint32_t key = ifIndex;
    err = bpf_map__update_elem(skel_->maps.sessions, &key, sizeof(key), &value, sizeof(value),
                               BPF_ANY);
    if (err != 0) {
        // Gives back the newly acquired directions alone; those of the old session are still in
        // use.
        setHooks(ifIndex, dirs & ~oldDirs, false, nullptr, nullptr);
        error = "mirror: map update: " + errnoText(err);
        return err;
    }
    setHooks(ifIndex, oldDirs & ~dirs, false, nullptr, nullptr);
    sessions_[ifIndex] = Session{obIndex, dirs};
    return 0;
}

void DataPlane::delSession(uint32_t ifIndex)
{
    const auto was = sessions_.find(ifIndex);
    if (was == sessions_.end()) {
        return;
    }
    const uint32_t key = ifIndex;
    // The session entry goes first, so the programs stop finding the port before its counters and
    // filters are taken away.
    bpf_map__delete_elem(skel_->maps.sessions, &key, sizeof(key), 0);
    bpf_map__delete_elem(skel_->maps.port_stats, &key, sizeof(key), 0);
    setHooks(ifIndex, was->second.dirs, false, nullptr, nullptr);
    // Comes last, because the iterator supplied the directions to release just above.
    sessions_.erase(was);
}

namespace {

// Adds up the slots of all CPUs. They are read while the programs may still be counting, so the
// totals are not one exact instant.
CopyStats sum(const std::vector<erspan_dp_stats>& perCpu)
{
    CopyStats total;
    for (const erspan_dp_stats& s : perCpu) {
        total.sent += s.sent;
        total.bytes += s.bytes;
        total.truncated += s.truncated;
        total.dropUnresolved += s.drop_unresolved;
        total.dropTooBig += s.drop_too_big;
        total.dropNoRoom += s.drop_no_room;
    }
    return total;
}

}  // namespace

CopyStats DataPlane::observeStats(uint32_t obIndex) const
{
    std::vector<erspan_dp_stats> perCpu(static_cast<size_t>(cpus_));
    const uint32_t key = obIndex;
    // The size passed must cover all possible CPUs, or libbpf rejects the call. A failed look-up,
    // such as an index out of range, gives zeros, which a caller cannot tell from "no copies yet".
    if (bpf_map__lookup_elem(skel_->maps.ob_stats, &key, sizeof(key), perCpu.data(),
                             perCpu.size() * sizeof(erspan_dp_stats), 0) != 0) {
        return {};
    }
    return sum(perCpu);
}

CopyStats DataPlane::sessionStats(uint32_t ifIndex) const
{
    std::vector<erspan_dp_stats> perCpu(static_cast<size_t>(cpus_));
    const uint32_t key = ifIndex;
    // Once delSession() has removed the port's entry this look-up fails and zeros are returned, so
    // final figures must be read before the session is deleted.
    if (bpf_map__lookup_elem(skel_->maps.port_stats, &key, sizeof(key), perCpu.data(),
                             perCpu.size() * sizeof(erspan_dp_stats), 0) != 0) {
        return {};
    }
    return sum(perCpu);
}

}  // namespace erspan_linux
