// SPDX-License-Identifier: Apache-2.0
// The L3 services of mirr_l3.h (route and neighbour look-ups, neighbour
// learning, VSI and interface state) written once over the back-end that
// answers them: the simulated board's L3 tables (mirr_l3.cpp) or the
// kernel's (erspan_linux). Each service checks its arguments, consults the
// fault rules, records the call, asks the back-end and records its answer,
// so that a trace reads the same whoever answers.
//
// A back-end is a class with
//   static Answers* answering(ServiceCall& call);  // null: nothing answers
// where Answers has the member functions of sim::L3Service that these
// services call (nextHops, nextHopsV6, bindArp, ndByKey, stopArpMiss,
// saveArpMiss, triggerNdMiss, vsiOf, supportsErspan, linkUp). While nothing
// answers there are no routes, neighbours, VSIs or ports, and learning
// requests go nowhere. One translation unit of a build defines the services:
//
//   ERSPAN_SIM_DEFINE_L3_SERVICES(BoardL3)
//
// A fault on a route look-up makes its code the item count, with nothing
// written; on the interface questions, the answer.
#ifndef ERSPAN_SIM_L3_SERVICES_H
#define ERSPAN_SIM_L3_SERVICES_H

#include <cstdint>
#include <string>
#include <type_traits>

#include "mirr_l3.h"
#include "service_call.h"
#include "sim/addr.h"
#include "sim/codes.h"

namespace sim::detail {

// Carries each L3 request through one ServiceCall, which is opened first and whose done or faulted
// supplies the return value on every path. The struct holds no state: what is known about a
// request sits in that call, and what is known about the network sits behind Backend::answering,
// which is asked only after the fault rules have let the request through. Both route services
// share routeLookup, and both neighbour services share neighbour. The macro at the end binds the C
// names to one back-end.
template <class Backend>
struct L3Services {
    // Answers a number of items, not a status code, so 0 stands alike for no route, nothing
    // answering and a null key or item array. flags is not checked here: it is handed on as the
    // caller gave it.
    static uint32_t nextHops(const RouteKey* key, NhpItem* items, uint32_t capacity,
                             uint32_t* flags)
    {
        return routeLookup("MIRR_L3_GetAllNhpItem", key, items, capacity, flags);
    }

    // Differs from nextHops only in its types; NhpItemV6 is what makes routeLookup choose the
    // back-end's nextHopsV6.
    static uint32_t nextHopsV6(const RouteKeyV6* key, NhpItemV6* items, uint32_t capacity,
                               uint32_t* flags)
    {
        return routeLookup("MIRR_L3_GetAllNhpItemV6", key, items, capacity, flags);
    }

    // Resolves one entry in place: the caller's entry carries the question in and, on kOk, the
    // answer out. nd chooses between the two back-end questions, and name keeps the two C services
    // apart in the record. The two must agree, as nothing here compares them.
    static uint32_t neighbour(const char* name, ArpEntry* entry, bool nd)
    {
        ServiceCall call(name);
        if (entry == nullptr) {
            return call.done(code::kNullArgument);
        }
        // Recorded before the back-end is asked, because the same object is recorded again below
        // as the answer. Taken later, the question could already be overwritten.
        call.described(*entry).in(*entry);
        if (const auto hit = call.fault()) {
            return call.faulted(*hit);
        }
        auto* l3 = Backend::answering(call);
        // The entry is left as it came in; only the code says that nobody could resolve it.
        if (l3 == nullptr) {
            return call.done(code::kNoNeighbour);
        }
        const uint32_t result = nd ? l3->ndByKey(*entry) : l3->bindArp(*entry);
        // With another code the entry does not hold an answer, so it is not recorded as output.
        if (result == code::kOk) {
            call.out(*entry);
        }
        return call.done(result);
    }

    // The back-end's part has no result to pass on, so the answer is kOk whether or not one is
    // there. Only a fault can make it something else.
    static uint32_t stopArpMiss(uint32_t obIndex)
    {
        ServiceCall call("MIRR_L3_StopArpMiss");
        call.arg("ob", obIndex);
        if (const auto hit = call.fault()) {
            return call.faulted(*hit);
        }
        if (auto* l3 = Backend::answering(call)) {
            l3->stopArpMiss(obIndex);
        }
        return call.done(code::kOk);
    }

    // Hands the entry to the back-end under the given index. As with stopArpMiss, kOk does not
    // tell the caller whether a back-end took the data.
    static uint32_t saveArpMiss(uint32_t obIndex, const ArpEntry* entry)
    {
        ServiceCall call("MIRR_L3_SaveArpMissData");
        // Recorded ahead of the null test, so that a refused call still shows which index it was
        // for.
        call.arg("ob", obIndex);
        if (entry == nullptr) {
            return call.done(code::kNullArgument);
        }
        call.described(*entry).in(*entry);
        if (const auto hit = call.fault()) {
            return call.faulted(*hit);
        }
        if (auto* l3 = Backend::answering(call)) {
            l3->saveArpMiss(obIndex, *entry);
        }
        return call.done(code::kOk);
    }

    // op is passed through without a range check: its meaning is left to the back-end. The answer
    // is kOk even when none is there to act on the request.
    static uint32_t triggerNdMiss(const NdMissData* missData, uint32_t op)
    {
        ServiceCall call("MIRR_L3_TriggerNdMiss");
        if (missData == nullptr) {
            return call.done(code::kNullArgument);
        }
        // These records read through missData, so they have to stay below the null test.
        call.described(*missData).arg("op", op).in(*missData);
        if (const auto hit = call.fault()) {
            return call.faulted(*hit);
        }
        if (auto* l3 = Backend::answering(call)) {
            l3->triggerNdMiss(*missData, op);
        }
        return call.done(code::kOk);
    }

    // Here the fault rules are asked before the pointer is tested, unlike in the other services
    // that take pointers. A fault can therefore answer a call whose vsi is null, and the null code
    // appears only when no fault applies.
    static uint32_t vsiOf(uint32_t ifIndex, uint32_t* vsi)
    {
        ServiceCall call("MIRR_L3_GetVsiIndex");
        call.arg("if", ifIndex);
        if (const auto hit = call.fault()) {
            return call.faulted(*hit);
        }
        if (vsi == nullptr) {
            return call.done(code::kNullArgument);
        }
        auto* l3 = Backend::answering(call);
        // A missing back-end gives the code for an interface without a VSI, and *vsi is then not
        // written.
        const uint32_t result = l3 == nullptr ? code::kNoVsi : l3->vsiOf(ifIndex, vsi);
        // *vsi is read back only after kOk; with another code nothing says that the back-end has
        // set it, and the caller's variable may be uninitialised.
        if (result == code::kOk) {
            call.arg("vsi", *vsi);
        }
        return call.done(result);
    }

    // Answers a question and not a status: 1 means yes and 0 means no. An interface is also
    // unsupported while nothing answers.
    static uint32_t supportsErspan(uint32_t ifIndex)
    {
        ServiceCall call("MIRR_IFM_IsIfIndexSupportByErspan");
        call.arg("if", ifIndex);
        if (const auto hit = call.fault()) {
            return call.faulted(*hit);
        }
        auto* l3 = Backend::answering(call);
        // The null test has to stand first, since && then skips the member call when there is no
        // back-end.
        return call.done(l3 != nullptr && l3->supportsErspan(ifIndex) ? 1 : 0);
    }

    // Follows supportsErspan: 1 for a link that is up, and 0 for one that is down or when nothing
    // answers.
    static uint32_t linkUp(uint32_t port)
    {
        ServiceCall call("MIRR_IFM_IsIfIndexLinkUp");
        call.arg("port", port);
        if (const auto hit = call.fault()) {
            return call.faulted(*hit);
        }
        auto* l3 = Backend::answering(call);
        return call.done(l3 != nullptr && l3->linkUp(port) ? 1 : 0);
    }

private:
    // The two overloads let routeLookup print the destination of either family without a branch of
    // its own.
    static std::string destination(const RouteKey& key) { return formatIpv4(key.dipV4); }
    static std::string destination(const RouteKeyV6& key) { return formatIpv6Key(key.dipV6); }

    // The common path of both address families. Key and Item are deduced from the caller's
    // pointers, and Item alone decides which back-end function is asked.
    template <class Key, class Item>
    static uint32_t routeLookup(const char* name, const Key* key, Item* items, uint32_t capacity,
                                uint32_t* flags)
    {
        ServiceCall call(name);
        // The return value is an item count, so a null argument is reported as no items; an error
        // code would be read as a number of next hops.
        if (key == nullptr || items == nullptr) {
            return call.done(0);
        }
        call.arg("vr", key->vrId).arg("vrf", key->vrfIndex);
        // Building the address text costs string work on each look-up, so it is done only when the
        // call is being recorded.
        if (call.recording()) {
            call.text("dip=" + destination(*key));
        }
        call.arg("capacity", capacity).in(*key);
        if (const auto hit = call.fault()) {
            return call.faulted(*hit);
        }
        auto* l3 = Backend::answering(call);
        // Stays 0 when nothing answers, which the caller sees as no route.
        uint32_t count = 0;
        if (l3 != nullptr) {
            // The choice is made at compile time, because each instantiation has the key and item
            // types of one family and the other call would not have to compile with them.
            if constexpr (std::is_same_v<Item, NhpItem>) {
                count = l3->nextHops(*key, items, capacity, flags);
            } else {
                count = l3->nextHopsV6(*key, items, capacity, flags);
            }
        }
        // Also reached with a count of 0 or no back-end, so an empty answer is passed to the
        // record as well.
        call.items(items, count, flags);
        // Words about the answer that its records cannot hold (a back-end
        // may say them: the kernel's gateways of the other family).
        if constexpr (requires { l3->routeNote(); }) {
            // A back-end without routeNote loses this block at compile time. For the others the
            // null test comes first, as the note is read through l3.
            if (l3 != nullptr && call.recording() && !l3->routeNote().empty()) {
                call.text(l3->routeNote());
            }
        }
        return call.done(count);
    }
};

}  // namespace sim::detail

// The C services, each handing its arguments to L3Services<Backend>.
#define ERSPAN_SIM_DEFINE_L3_SERVICES(Backend)                                                   \
    extern "C" {                                                                                 \
    uint32_t MIRR_L3_GetAllNhpItem(const RouteKey* key, NhpItem* items, uint32_t capacity,       \
                                   uint32_t* flags)                                              \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::nextHops(key, items, capacity, flags);          \
    }                                                                                            \
    uint32_t MIRR_L3_GetAllNhpItemV6(const RouteKeyV6* key, NhpItemV6* items, uint32_t capacity, \
                                     uint32_t* flags)                                            \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::nextHopsV6(key, items, capacity, flags);        \
    }                                                                                            \
    uint32_t MIRR_L3_BindArp(ArpEntry* entry)                                                    \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::neighbour("MIRR_L3_BindArp", entry, false);     \
    }                                                                                            \
    uint32_t MIRR_L3_GetNdByKey(ArpEntry* entry)                                                 \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::neighbour("MIRR_L3_GetNdByKey", entry, true);   \
    }                                                                                            \
    uint32_t MIRR_L3_StopArpMiss(uint32_t obIndex)                                               \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::stopArpMiss(obIndex);                           \
    }                                                                                            \
    uint32_t MIRR_L3_SaveArpMissData(uint32_t obIndex, const ArpEntry* entry)                    \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::saveArpMiss(obIndex, entry);                    \
    }                                                                                            \
    uint32_t MIRR_L3_TriggerNdMiss(const NdMissData* missData, uint32_t op)                      \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::triggerNdMiss(missData, op);                    \
    }                                                                                            \
    uint32_t MIRR_L3_GetVsiIndex(uint32_t ifIndex, uint32_t* vsi)                                \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::vsiOf(ifIndex, vsi);                            \
    }                                                                                            \
    uint32_t MIRR_IFM_IsIfIndexSupportByErspan(uint32_t ifIndex)                                 \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::supportsErspan(ifIndex);                        \
    }                                                                                            \
    uint32_t MIRR_IFM_IsIfIndexLinkUp(uint32_t ifIndex)                                          \
    {                                                                                            \
        return sim::detail::L3Services<Backend>::linkUp(ifIndex);                                \
    }                                                                                            \
    }

#endif
