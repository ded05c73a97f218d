// SPDX-License-Identifier: Apache-2.0
// Checks that the floor does the library's work: for each case of the refresh
// benchmark (with a few records), one cycle of the library and one of the
// floor run with the journal on, and their sequences must be equal call for
// call: every service call with its arguments, the records it was handed and
// handed back and its result, and every memset_s / memcpy_s with its sizes,
// its value, the bytes it copied and whether it wrote into mirror memory.
// What may differ is only what names the caller: the source lines of reports
// and memory calls, and addresses (a block is named by the order in which it
// was taken). Prints the first difference and exits 1 otherwise.
//
// The bounds-checked calls are not journaled by the simulated switch (the
// library makes them for every field it copies); this executable is linked
// with --wrap so that every one of them, the library's and the floor's, goes
// through the recorders below first.
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "erspan_api.h"
#include "floor_cycle.h"
#include "secure_mem.h"
#include "world.h"

extern "C" {
int __real_memcpy_s(void* dest, size_t destSize, const void* src, size_t count);
int __real_memset_s(void* dest, size_t destSize, int value, size_t count);
int __wrap_memcpy_s(void* dest, size_t destSize, const void* src, size_t count);
int __wrap_memset_s(void* dest, size_t destSize, int value, size_t count);
}

namespace {

// Where a fill or copy writes: into a block of mirror memory (by address and
// offset), or into the caller's own storage.
std::string destination(const void* dest)
{
    const auto at = reinterpret_cast<uintptr_t>(dest);
    for (const sim::Allocation& block : sim::chassis().memory().outstanding()) {
        if (at >= block.ptr && at < block.ptr + block.size) {
            char text[48];
            std::snprintf(text, sizeof text, "dest=%#llx+%llu",
                          static_cast<unsigned long long>(block.ptr),
                          static_cast<unsigned long long>(at - block.ptr));
            return text;
        }
    }
    return "dest=own";
}

void journalSecure(const char* name, const void* dest, size_t destSize, const std::string& what,
                   const void* src, size_t count, int result)
{
    sim::Chassis& chassis = sim::chassis();
    if (!chassis.journal().recording()) {
        return;
    }
    sim::Call call;
    call.kind = sim::CallKind::Service;
    call.board = chassis.current().name();
    call.name = name;
    call.args = destination(dest) + " destSize=" + std::to_string(destSize) + what +
                " count=" + std::to_string(count);
    if (src != nullptr && result == 0) {
        const auto* bytes = static_cast<const uint8_t*>(src);
        call.in.emplace_back(bytes, bytes + count);
    }
    call.result = static_cast<uint32_t>(result);
    (void)chassis.journal().add(std::move(call));
}

}  // namespace

extern "C" int __wrap_memcpy_s(void* dest, size_t destSize, const void* src, size_t count)
{
    const int result = __real_memcpy_s(dest, destSize, src, count);
    journalSecure("memcpy_s", dest, destSize, "", src, count, result);
    return result;
}

extern "C" int __wrap_memset_s(void* dest, size_t destSize, int value, size_t count)
{
    const int result = __real_memset_s(dest, destSize, value, count);
    journalSecure("memset_s", dest, destSize, " value=" + std::to_string(value), nullptr, count,
                  result);
    return result;
}

namespace {

std::string hexBytes(const sim::Bytes& bytes)
{
    std::string text;
    char digits[3];
    for (const uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

// One call as compared: addresses replaced by the order in which their
// blocks were taken (the allocator may hand a freed address out again),
// source lines left out.
class Canonical {
public:
    std::string of(const sim::Call& call)
    {
        static const std::regex site(R"(at=([^ ]*):[0-9]+)");
        static const std::regex reportLine(R"(\(ERSPAN,-?[0-9]+\))");
        static const std::regex address(R"((ptr|list|dest)=(0x[0-9a-f]+))");
        std::string args = std::regex_replace(call.args, site, "at=$1");
        args = std::regex_replace(args, reportLine, "(ERSPAN,line)");
        std::string named;
        std::sregex_iterator it(args.begin(), args.end(), address);
        size_t last = 0;
        for (; it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            named += args.substr(last, static_cast<size_t>(m.position(0)) - last);
            // A block is born where mirror memory hands it out: an allocation,
            // or a list the database lends.
            const bool born = m[1].str() == "list" || call.name == "ZALD_MemAlloc_F";
            named += m[1].str() + "=block" + std::to_string(blockOf(m[2].str(), born));
            last = static_cast<size_t>(m.position(0) + m.length(0));
        }
        named += args.substr(last);
        std::string text = call.board + " " + call.name + "(" + named + ")";
        for (const sim::Bytes& in : call.in) {
            text += " in=" + hexBytes(in);
        }
        for (const sim::Bytes& out : call.out) {
            text += " out=" + hexBytes(out);
        }
        text += " -> " + std::to_string(call.result) + (call.faulted ? " (fault)" : "");
        return text;
    }

private:
    size_t blockOf(const std::string& address, bool born)
    {
        const auto found = blocks_.find(address);
        if (born || found == blocks_.end()) {
            blocks_[address] = taken_;
            return taken_++;
        }
        return found->second;
    }

    std::map<std::string, size_t> blocks_;
    size_t taken_ = 0;
};

struct Sequence {
    std::vector<std::string> calls;
    size_t fills = 0;  // memset_s and memcpy_s among them
};

// One cycle over freshly stored records of the case, flipped first when the
// case changes them; false when the records do not resolve or the cycle does
// not store what the case expects.
template <class F>
bool caseCycle(const bench::Shape& shape, bool changed, F&& cycle, Sequence& seq)
{
    if (!bench::storeRecords(shape, 3)) {
        return false;
    }
    sim::Chassis& chassis = bench::world();
    bench::flipChosenVsi(changed);
    chassis.setRecording(true);
    const size_t mark = chassis.journal().mark();
    cycle();
    Canonical canonical;
    for (const sim::Call& call : chassis.journal().since(mark)) {
        if (call.kind == sim::CallKind::Service) {
            seq.calls.push_back(canonical.of(call));
            seq.fills += (call.name == "memset_s" || call.name == "memcpy_s") ? 1u : 0u;
        }
    }
    chassis.pump();
    chassis.setRecording(false);
    chassis.journal().clear();
    chassis.reports().clear();
    return bench::recordsFollow(changed);
}

bool check(const bench::Shape& shape, bool changed)
{
    const std::string label = shape.name() + (changed ? "/changed" : "/unchanged");
    Sequence lib;
    Sequence floor;
    const bool libOk = caseCycle(
        shape, changed,
        [] {
            TimerMsg msg{};
            msg.msgType = ERSPAN_TIMER_MSG_TYPE;
            msg.msgValue = ERSPAN_TIMER_MSG_VALUE;
            (void)ERSPAN_ProcTimerMsg(&msg);
        },
        lib);
    const bool floorOk = caseCycle(
        shape, changed, [] { (void)bench::floorRefreshCycle(); }, floor);
    if (!libOk || !floorOk) {
        std::printf("%s: the records did not resolve or refresh as the case says (%s)\n",
                    label.c_str(), libOk ? "floor" : "library");
        return false;
    }
    for (size_t i = 0; i < lib.calls.size() || i < floor.calls.size(); ++i) {
        const std::string a = i < lib.calls.size() ? lib.calls[i] : "(end)";
        const std::string b = i < floor.calls.size() ? floor.calls[i] : "(end)";
        if (a != b) {
            std::printf("%s: call %zu differs:\n  library %s\n  floor   %s\n", label.c_str(), i,
                        a.c_str(), b.c_str());
            return false;
        }
    }
    std::printf("%s: %zu calls (%zu of them memset_s / memcpy_s), the same in both\n",
                label.c_str(), lib.calls.size(), lib.fills);
    return true;
}

}  // namespace

int main()
{
    bench::setWorldSize(bench::kSmallRoutes, bench::kSmallRoutes);
    bool ok = true;
    for (const bench::Shape& shape : bench::allShapes()) {
        for (const bool changed : {false, true}) {
            ok = check(shape, changed) && ok;
        }
    }
    return ok ? 0 : 1;
}
