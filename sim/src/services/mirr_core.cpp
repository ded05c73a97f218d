// SPDX-License-Identifier: Apache-2.0
// Mirror core services: role and capacity answers, observe-port programming
// and the mirror queue, answered by the current board.
//
// For the role and capacity questions a fault's code is the answer. The
// observe-port calls answer 0 (the library ignores them) except where an
// argument is null or unknown; their effect on the board's hardware state is
// described in sim/observe.h.
#include "mirr_core.h"
#include "service_call.h"
#include "sim/codes.h"

using sim::code::kNullArgument;
using sim::code::kOk;
using sim::detail::ServiceCall;

namespace {

// Answers board-level C calls by opening a ServiceCall, recording the arguments, asking the fault
// rules and then reading or changing the state of the call's board. The role questions share
// roleAnswer, which picks one field of RoleAnswers through a pointer to member. The observe-port
// calls work on the board's observe state: MIRR_GetObservInfoForDel fills the buffers that
// MIRR_INTF_DelObserPort takes, and the two re-add calls look at needDynAllocRes to decide which
// of them may request programming. A fault returns before the board is touched.
uint32_t roleAnswer(const char* name, uint32_t sim::RoleAnswers::*answer)
{
    ServiceCall call(name);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    return call.done(call.board().answers().*answer);
}

// A dynamic re-add programs the port only where a resource serves it.
bool servesObserveIndex(const DynResource* list, uint32_t count, uint32_t obIndex)
{
    // A 32-bit mask has no bit for index 32 and above, and shifting that far is undefined. A null
    // list serves nothing, whatever count says.
    if (list == nullptr || obIndex >= 32) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Index 5, for example, tests mask 0x20. A skipped resource does not count even when its
        // bit is set.
        if (list[i].resType != ERSPAN_DYN_RES_TYPE_SKIPPED &&
            (list[i].obBitmap & (1u << obIndex)) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

uint32_t MIRR_IsMmb(void)
{
    return roleAnswer("MIRR_IsMmb", &sim::RoleAnswers::isMmb);
}

uint32_t MIRR_IsSmbOrCmb(void)
{
    return roleAnswer("MIRR_IsSmbOrCmb", &sim::RoleAnswers::isSmbOrCmb);
}

uint32_t MIRR_GetLpuCapability(void)
{
    return roleAnswer("MIRR_GetLpuCapability", &sim::RoleAnswers::lpuCapability);
}

// The field behind this answer also steers the two re-add calls below. They read the field itself
// and not this function's result, so a fault here does not change what they do.
uint32_t MIRR_IsNeedDynAllocRes(void)
{
    return roleAnswer("MIRR_IsNeedDynAllocRes", &sim::RoleAnswers::needDynAllocRes);
}

uint32_t MIRR_GetAllocAib1ResFlag(void)
{
    return roleAnswer("MIRR_GetAllocAib1ResFlag", &sim::RoleAnswers::aib1Flag);
}

// The order of the tests settles which code wins: a fault before a null value, and a null value
// before an unknown item. Item 0 is the only one known.
uint32_t MIRR_INTF_GetCapacity(uint32_t item, uint32_t* value)
{
    ServiceCall call("MIRR_INTF_GetCapacity");
    call.arg("item", item);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    if (value == nullptr) {
        return call.done(kNullArgument);
    }
    if (item != 0) {
        return call.done(sim::code::kNoSuchItem);
    }
    const sim::RoleAnswers& answers = call.board().answers();
    // Any other capacityCode is returned as it is, and the caller's variable keeps its content.
    if (answers.capacityCode == kOk) {
        *value = answers.capacityValue;
        call.arg("value", *value);
    }
    return call.done(answers.capacityCode);
}

uint32_t MIRR_GetMirrIdByObIndexAndType(uint32_t type, uint32_t obIndex, uint32_t* mirrorId)
{
    ServiceCall call("MIRR_GetMirrIdByObIndexAndType");
    call.arg("type", type).arg("ob", obIndex);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    const std::optional<uint32_t> id = call.board().observe().mirrorId(obIndex);
    if (mirrorId == nullptr || type != 0 || !id) {
        // A null pointer takes precedence; a type other than 0 and an index without an id share
        // one code.
        return call.done(mirrorId == nullptr ? kNullArgument : sim::code::kNoMirrorId);
    }
    *mirrorId = *id;
    call.arg("mirrorId", *id);
    return call.done(kOk);
}

uint32_t MIRR_GetObservInfoForDel(const PortObserveCfg* cfg, const ObservDelKey* key,
                                  uint32_t isDyn, ObservDelInfo* obsInfo, PortDelInfo* portInfo)
{
    ServiceCall call("MIRR_GetObservInfoForDel");
    if (cfg == nullptr || key == nullptr || obsInfo == nullptr || portInfo == nullptr) {
        return call.done(kNullArgument);
    }
    call.arg("ob", cfg->obIndex).arg("mirrorId", key->mirrorId).arg("res", key->resIndex);
    // The output buffers are recorded here as input and again after the fill, so the record holds
    // them before and after.
    call.arg("isDyn", isDyn).in(*cfg).in(*key).in(*obsInfo).in(*portInfo);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    call.board().observe().fillDelInfo(*cfg, *key, isDyn, *obsInfo, *portInfo);
    call.out(*obsInfo).out(*portInfo);
    return call.done(kOk);
}

uint32_t MIRR_INTF_DelObserPort(const ObservDelInfo* obsInfo, const PortDelInfo* portInfo)
{
    ServiceCall call("MIRR_INTF_DelObserPort");
    if (obsInfo == nullptr || portInfo == nullptr) {
        return call.done(kNullArgument);
    }
    call.in(*obsInfo).in(*portInfo);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    // Buffers that this board did not fill change only the text of the record; the code is kOk
    // either way.
    const bool ours = call.board().observe().remove(*obsInfo);
    call.text(ours ? "removed" : "buffers not filled by this board");
    return call.done(kOk);
}

uint32_t MIRR_ProcessObserveForMcid(uint32_t mirrorId, uint32_t mcid, uint32_t op)
{
    ServiceCall call("MIRR_ProcessObserveForMcid");
    call.arg("mirrorId", mirrorId).hex("mcid", mcid).arg("op", op);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    // The three values are noted as given, without a check that the mirror id exists.
    call.board().observe().recordMcid(sim::McidCall{mirrorId, mcid, op});
    return call.done(kOk);
}

uint32_t MIRR_AddNonDynObservPort(const PortObserveCfg* cfg, uint32_t mirrorId)
{
    ServiceCall call("MIRR_AddNonDynObservPort");
    if (cfg == nullptr) {
        return call.done(kNullArgument);
    }
    call.arg("ob", cfg->obIndex).arg("mirrorId", mirrorId).in(*cfg);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    sim::Board& board = call.board();
    // Noted before the decision below, so the re-add is on record even when it programs nothing.
    // The final 0 is the resource count, which only the dynamic call has.
    board.observe().recordReAdd(sim::ReAdd{false, cfg->obIndex, mirrorId, 0});
    // The reverse of the test in MIRR_AddDynObservPort: for one value of the field, at most one of
    // the two calls programs the port.
    if (board.answers().needDynAllocRes != 1) {
        board.observe().requestProgramming(*cfg, "non-dyn re-add");
    }
    return call.done(kOk);
}

uint32_t MIRR_AddDynObservPort(uint32_t obIndex, const DynResource* list, uint32_t count)
{
    ServiceCall call("MIRR_AddDynObservPort");
    call.arg("ob", obIndex).arg("count", count);
    // A null list is accepted: it is left out of the record, and servesObserveIndex answers false
    // for it.
    if (list != nullptr) {
        call.inBytes(list, sizeof(DynResource) * count);
    }
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    sim::Board& board = call.board();
    board.observe().recordReAdd(sim::ReAdd{true, obIndex, 0, count});
    // The caller hands in no configuration, so it is looked up under key 0 and obIndex. Without a
    // row nothing is programmed, yet the answer is still kOk.
    const std::optional<PortObserveCfg> cfg = board.db().configs().get(sim::key(0, obIndex));
    if (cfg && board.answers().needDynAllocRes == 1 && servesObserveIndex(list, count, obIndex)) {
        board.observe().requestProgramming(*cfg, "dyn re-add");
    }
    return call.done(kOk);
}

uint32_t MIRR_QueueMsgSend(const void* msg, uint32_t length)
{
    ServiceCall call("MIRR_QueueMsgSend");
    call.arg("len", length).inBytes(msg, length);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    // A null message, a zero length and a full queue are refused inside send, after the fault
    // rules, and its code becomes the answer.
    return call.done(call.board().queue().send(msg, length));
}

}  // extern "C"
