// The route, neighbour, learning, VSI and interface-state services of
// mirr_l3.h, answered by the kernel (KernelL3::current()). The rest of the
// platform is the simulated switch's, one main board in process; these
// calls take the same path as its services (journal, fault rules), so that
// a trace of the agent reads like one of erspan-sim.
#include "erspan_linux/kernel_l3.h"
#include "mirr_l3.h"
#include "service_call.h"
#include "sim/addr.h"
#include "sim/codes.h"

using erspan_linux::KernelL3;
using sim::code::kNoNeighbour;
using sim::code::kNoVsi;
using sim::code::kNullArgument;
using sim::code::kOk;
using sim::detail::ServiceCall;

namespace {

uint32_t neighbourLookup(const char* name, ArpEntry* entry, bool nd)
{
    ServiceCall call(name);
    if (entry == nullptr) {
        return call.done(kNullArgument);
    }
    call.described(*entry).in(*entry);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    KernelL3* l3 = KernelL3::current();
    if (l3 == nullptr) {
        return call.done(kNoNeighbour);
    }
    const uint32_t result = nd ? l3->ndByKey(*entry) : l3->bindArp(*entry);
    if (result == kOk) {
        call.out(*entry);
    }
    return call.done(result);
}

}  // namespace

extern "C" {

uint32_t MIRR_L3_GetAllNhpItem(const RouteKey* key, NhpItem* items, uint32_t capacity,
                               uint32_t* flags)
{
    ServiceCall call("MIRR_L3_GetAllNhpItem");
    if (key == nullptr || items == nullptr) {
        return call.done(0);
    }
    call.arg("vr", key->vrId).arg("vrf", key->vrfIndex);
    if (call.recording()) {
        call.text("dip=" + sim::formatIpv4(key->dipV4));
    }
    call.arg("capacity", capacity).in(*key);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    KernelL3* l3 = KernelL3::current();
    const uint32_t count = l3 == nullptr ? 0 : l3->nextHops(*key, items, capacity, flags);
    call.items(items, count, flags);
    return call.done(count);
}

uint32_t MIRR_L3_GetAllNhpItemV6(const RouteKeyV6* key, NhpItemV6* items, uint32_t capacity,
                                 uint32_t* flags)
{
    ServiceCall call("MIRR_L3_GetAllNhpItemV6");
    if (key == nullptr || items == nullptr) {
        return call.done(0);
    }
    call.arg("vr", key->vrId).arg("vrf", key->vrfIndex);
    if (call.recording()) {
        call.text("dip=" + sim::formatIpv6Key(key->dipV6));
    }
    call.arg("capacity", capacity).in(*key);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    KernelL3* l3 = KernelL3::current();
    const uint32_t count = l3 == nullptr ? 0 : l3->nextHopsV6(*key, items, capacity, flags);
    call.items(items, count, flags);
    return call.done(count);
}

uint32_t MIRR_L3_BindArp(ArpEntry* entry)
{
    return neighbourLookup("MIRR_L3_BindArp", entry, false);
}

uint32_t MIRR_L3_GetNdByKey(ArpEntry* entry)
{
    return neighbourLookup("MIRR_L3_GetNdByKey", entry, true);
}

// The kernel resolves on its own once asked: nothing to cancel.
uint32_t MIRR_L3_StopArpMiss(uint32_t obIndex)
{
    ServiceCall call("MIRR_L3_StopArpMiss");
    call.arg("ob", obIndex);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    return call.done(kOk);
}

uint32_t MIRR_L3_SaveArpMissData(uint32_t obIndex, const ArpEntry* entry)
{
    ServiceCall call("MIRR_L3_SaveArpMissData");
    call.arg("ob", obIndex);
    if (entry == nullptr) {
        return call.done(kNullArgument);
    }
    call.described(*entry).in(*entry);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    if (KernelL3* l3 = KernelL3::current()) {
        l3->learnArp(*entry);
    }
    return call.done(kOk);
}

uint32_t MIRR_L3_TriggerNdMiss(const NdMissData* missData, uint32_t op)
{
    ServiceCall call("MIRR_L3_TriggerNdMiss");
    if (missData == nullptr) {
        return call.done(kNullArgument);
    }
    call.described(*missData).arg("op", op).in(*missData);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    if (KernelL3* l3 = KernelL3::current()) {
        l3->learnNd(*missData);
    }
    return call.done(kOk);
}

uint32_t MIRR_L3_GetVsiIndex(uint32_t ifIndex, uint32_t* vsi)
{
    ServiceCall call("MIRR_L3_GetVsiIndex");
    call.arg("if", ifIndex);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    if (vsi == nullptr) {
        return call.done(kNullArgument);
    }
    KernelL3* l3 = KernelL3::current();
    const uint32_t result = l3 == nullptr ? kNoVsi : l3->vsiOf(ifIndex, vsi);
    if (result == kOk) {
        call.arg("vsi", *vsi);
    }
    return call.done(result);
}

uint32_t MIRR_IFM_IsIfIndexSupportByErspan(uint32_t ifIndex)
{
    ServiceCall call("MIRR_IFM_IsIfIndexSupportByErspan");
    call.arg("if", ifIndex);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    KernelL3* l3 = KernelL3::current();
    return call.done(l3 != nullptr && l3->supportsErspan(ifIndex) ? 1 : 0);
}

uint32_t MIRR_IFM_IsIfIndexLinkUp(uint32_t ifIndex)
{
    ServiceCall call("MIRR_IFM_IsIfIndexLinkUp");
    call.arg("port", ifIndex);
    if (const auto hit = call.fault()) {
        return call.faulted(*hit);
    }
    KernelL3* l3 = KernelL3::current();
    return call.done(l3 != nullptr && l3->linkUp(ifIndex) ? 1 : 0);
}

}  // extern "C"
