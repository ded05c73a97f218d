// SPDX-License-Identifier: Apache-2.0
// AIB services of the L3 service and the forwarding interface's binding,
// answered by the current board's AIB service. Every request's fields and
// the application id are kept in the journal, and the records as passed in:
// request, handle, then the owner key (an allocation's handle as the caller
// handed it, before the service filled it).
#include "mirr_l3.h"
#include "service_call.h"
#include "sim/codes.h"

using sim::code::kNullArgument;
using sim::detail::ServiceCall;

namespace {

void recordRequest(ServiceCall& call, uint32_t appId, const AibRequest& request)
{
    call.arg("app", appId).arg("kind", request.aibKind).arg("p1", request.param1);
    call.arg("p2", request.param2).arg("p3", request.param3).arg("p4", request.param4);
    call.in(request);
}

// The owner key: a pointer to a 4-byte value. Anything else is refused.
bool readOwner(ServiceCall& call, const AibKey* key, uint32_t& owner)
{
    if (key == nullptr || key->keyData == nullptr || key->keyLen != sizeof(uint32_t)) {
        return false;
    }
    owner = *key->keyData;
    call.arg("owner", owner).arg("keyLen", key->keyLen);
    return true;
}

void recordHandle(ServiceCall& call, const AibHandle& handle)
{
    call.arg("id", handle.aibId).arg("ver", handle.aibVer);
}

}  // namespace

extern "C" {

uint32_t MIRR_L3_AllocAib(uint32_t appId, const AibRequest* request, const AibKey* key,
                          AibHandle* handle)
{
    ServiceCall call("MIRR_L3_AllocAib");
    if (request == nullptr || handle == nullptr) {
        return call.done(kNullArgument);
    }
    recordRequest(call, appId, *request);
    uint32_t owner = 0;
    if (!readOwner(call, key, owner)) {
        return call.done(sim::code::kAibBadRequest);
    }
    call.in(*handle).in(*key);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    const uint32_t result = call.board().aib().allocate(appId, *request, owner, *handle);
    if (result == 0) {
        recordHandle(call, *handle);
        call.out(*handle);
    }
    return call.done(result);
}

uint32_t MIRR_L3_FreeAib(uint32_t appId, const AibRequest* request, const AibHandle* handle)
{
    ServiceCall call("MIRR_L3_FreeAib");
    if (request == nullptr || handle == nullptr) {
        return call.done(kNullArgument);
    }
    recordRequest(call, appId, *request);
    recordHandle(call, *handle);
    call.in(*handle);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    return call.done(call.board().aib().free(*request, *handle));
}

uint32_t MIRR_L3_HoldAib(uint32_t appId, const AibKey* key, const AibRequest* request,
                         const AibHandle* handle)
{
    ServiceCall call("MIRR_L3_HoldAib");
    if (request == nullptr || handle == nullptr) {
        return call.done(kNullArgument);
    }
    recordRequest(call, appId, *request);
    uint32_t owner = 0;
    if (!readOwner(call, key, owner)) {
        return call.done(sim::code::kAibBadRequest);
    }
    recordHandle(call, *handle);
    call.in(*handle).in(*key);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    const sim::Mutant mutant = call.chassis().mutant();
    if (mutant == sim::Mutant::SkipHold) {
        return call.done(sim::code::kOk);
    }
    const uint32_t held = call.board().aib().hold(appId, *request, owner, *handle);
    if (mutant == sim::Mutant::RefusedHoldUnbinds && held == sim::code::kAibHeldTwice) {
        call.board().aib().bind(owner, 0, AibPair{});
    }
    return call.done(held);
}

uint32_t MIRR_INTF_SetMirrAib(uint32_t obIndex, uint32_t op, const AibPair* pair)
{
    ServiceCall call("MIRR_INTF_SetMirrAib");
    call.arg("ob", obIndex).arg("op", op);
    if (pair == nullptr) {
        return call.done(kNullArgument);
    }
    call.described(*pair).in(*pair);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    return call.done(call.board().aib().bind(obIndex, op, *pair));
}

}  // extern "C"
