/*
 * SPDX-License-Identifier: Apache-2.0
 * The L3 service (erspan_cc/platform/mirr_l3.h) over small tables: IPv4 and
 * IPv6 routes with one next hop each, ARP and ND neighbours, L3 interfaces
 * with their VSI and port, and an AIB pool. IPv4 addresses are host-order
 * numbers, IPv6 addresses four host-order words (key form).
 */
#include "mirror_core.h"

#include <erspan_cc/platform/mirr_l3.h>

#include <string.h>

/* Answers the path questions for a mirror destination from fixed tables. The longest matching
   route gives a next hop and interface, the interface gives the VSI, and the neighbour entry of
   the next hop gives the MAC and outgoing port. The ex_l3_ setters fill these tables and must run
   before the queries that depend on them, which otherwise report not found or zero next hops. The
   AIB pool stands apart from this path: allocating or holding takes a row, and freeing gives it
   back when kind, id and version match. */
typedef struct Route {
    int used;
    uint32_t family; /* ERSPAN_ARP_FAMILY_ARP or _ND */
    uint32_t prefix[4];
    uint32_t length;
    uint32_t nhIp[4];
    uint32_t ifIndex;
} Route;

typedef struct Neighbour {
    int used;
    uint32_t family;
    uint32_t ip[4];
    uint8_t mac[6];
    uint32_t port;
} Neighbour;

typedef struct Interface {
    int used;
    uint32_t ifIndex;
    uint32_t vsi;
    uint32_t port;
} Interface;

typedef struct Aib {
    int used;
    uint32_t kind;
    uint32_t id;
    uint64_t ver;
    uint32_t owner;
} Aib;

static Route routes[EX_MAX_ENTRIES];
static Neighbour neighbours[EX_MAX_ENTRIES];
static Interface interfaces[EX_MAX_ENTRIES];
static Aib aibs[EX_MAX_ENTRIES];
/* Grows with each allocation and is not wound back by a free, so a handle already given back does
   not match the AIB that later takes its row. */
static uint32_t nextAibId = 1;

#define L3_NOT_FOUND 0x2001u

/* Compares the prefix one 32-bit word at a time, from the most significant word, and stops once
   length bits are covered. A /48 checks word 0 in full and the upper 16 bits of word 1, and never
   looks at words 2 and 3. Length 0 matches any address, which makes it a default route. */
static int prefix_matches(const Route *route, uint32_t family, const uint32_t *dip)
{
    const uint32_t words = (family == ERSPAN_ARP_FAMILY_ARP) ? 1u : 4u;
    uint32_t left = route->length;
    for (uint32_t w = 0; w < words && left > 0u; ++w) {
        const uint32_t bits = (left >= 32u) ? 32u : left;
        /* A shift by 32 is undefined for a 32-bit value, so a full word gets its mask directly.
           For 20 bits, 0xFFFFFFFF >> 20 is 0xFFF, and its complement is 0xFFFFF000. */
        const uint32_t mask = (bits == 32u) ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
        if ((dip[w] & mask) != (route->prefix[w] & mask)) {
            return 0;
        }
        left -= bits;
    }
    return 1;
}

/* The longest matching route of the family, or null. */
static const Route *lookup(uint32_t family, const uint32_t *dip)
{
    const Route *best = NULL;
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        const Route *route = &routes[i];
        /* The strict comparison keeps the earlier row when two matching routes have the same
           length. With a /16 and a /24 that both match, the /24 wins whatever their row order. */
        if (route->used && route->family == family && prefix_matches(route, family, dip) &&
            (best == NULL || route->length > best->length)) {
            best = route;
        }
    }
    return best;
}

static const Interface *interface_of(uint32_t ifIndex)
{
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        if (interfaces[i].used && interfaces[i].ifIndex == ifIndex) {
            return &interfaces[i];
        }
    }
    return NULL;
}

void ex_l3_add_interface(uint32_t ifIndex, uint32_t vsi, uint32_t port)
{
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        /* Takes the first free row without looking for the same ifIndex. As interface_of returns
           the first match, rows should be unique per ifIndex; with 8 interfaces stored, a further
           one is dropped silently. */
        if (!interfaces[i].used) {
            interfaces[i] = (Interface){1, ifIndex, vsi, port};
            return;
        }
    }
}

/* Sets the one IPv4 route of prefix/length, replacing its next hop. */
void ex_l3_set_route(uint32_t prefix, uint32_t length, uint32_t nhIp, uint32_t ifIndex)
{
    Route *slot = NULL;
    /* The whole table is searched for the same prefix and length before a free row is considered.
       Taking the first free row at once could store the route twice and leave the old next hop in
       force. The prefix is compared unmasked, so callers should pass it in the same form each
       time. */
    for (uint32_t i = 0; i < EX_MAX_ENTRIES && slot == NULL; ++i) {
        if (routes[i].used && routes[i].family == ERSPAN_ARP_FAMILY_ARP &&
            routes[i].prefix[0] == prefix && routes[i].length == length) {
            slot = &routes[i];
        }
    }
    for (uint32_t i = 0; i < EX_MAX_ENTRIES && slot == NULL; ++i) {
        if (!routes[i].used) {
            slot = &routes[i];
        }
    }
    /* slot is still null when the route is new and the table is full; the route is then not
       stored. */
    if (slot != NULL) {
        *slot = (Route){1, ERSPAN_ARP_FAMILY_ARP, {prefix}, length, {nhIp}, ifIndex};
    }
}

void ex_l3_add_neighbour(uint32_t ip, const uint8_t mac[6], uint32_t port)
{
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        /* Neighbours are appended, not replaced, and fill_neighbour stops at the first match, so a
           second entry for an address does not override the first. */
        if (!neighbours[i].used) {
            neighbours[i] = (Neighbour){1, ERSPAN_ARP_FAMILY_ARP, {ip}, {0}, port};
            memcpy(neighbours[i].mac, mac, 6);
            return;
        }
    }
}

uint32_t ex_l3_aibs_in_use(void)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        /* Held AIBs set the same flag as allocated ones, so both count until MIRR_L3_FreeAib
           clears them. */
        count += (uint32_t)aibs[i].used;
    }
    return count;
}

/* ---- Routes ---- */

uint32_t MIRR_L3_GetAllNhpItem(const RouteKey *key, NhpItem *items, uint32_t capacity,
                               uint32_t *flags)
{
    /* Only word 0 carries an IPv4 address; the zeros just fill the key form that lookup takes. */
    const uint32_t dip[4] = {key->dipV4, 0, 0, 0};
    const Route *route = lookup(ERSPAN_ARP_FAMILY_ARP, dip);
    *flags = 0u;
    /* The return value is the number of items filled, 0 or 1, and not an error code. No route and
       no room for an item both give 0. */
    if (route == NULL || capacity == 0u) {
        return 0u;
    }
    items[0].valid = 1u;
    items[0].nhIp = route->nhIp[0];
    items[0].ifIndex = route->ifIndex;
    return 1u;
}

uint32_t MIRR_L3_GetAllNhpItemV6(const RouteKeyV6 *key, NhpItemV6 *items, uint32_t capacity,
                                 uint32_t *flags)
{
    const Route *route = lookup(ERSPAN_ARP_FAMILY_ND, key->dipV6);
    *flags = 0u;
    if (route == NULL || capacity == 0u) {
        return 0u;
    }
    items[0].valid = 1u;
    memcpy(items[0].nhIp, route->nhIp, sizeof(items[0].nhIp));
    items[0].ifIndex = route->ifIndex;
    items[0].nhKind = 0u;
    return 1u;
}

/* ---- Neighbours ---- */

/* Fills the result fields of entry from the neighbour of its key (family,
 * address, interface). */
static uint32_t fill_neighbour(ArpEntry *entry)
{
    /* An IPv4 entry is compared on its first word only, so the contents of the other three address
       words do not matter. */
    const uint32_t words = (entry->family == ERSPAN_ARP_FAMILY_ARP) ? 1u : 4u;
    const Interface *intf = interface_of(entry->ifIndex);
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        const Neighbour *n = &neighbours[i];
        /* The interface only has to exist in the table. Neighbour rows record no interface, so an
           address is found through any known one. */
        if (!n->used || n->family != entry->family || intf == NULL ||
            memcmp(n->ip, entry->ipAddr, words * sizeof(uint32_t)) != 0) {
            continue;
        }
        memcpy(entry->mac, n->mac, sizeof(entry->mac));
        entry->arpType = 0u;
        /* This is a port number, the value MIRR_IFM_IsIfIndexLinkUp looks for, and not the ifIndex
           of the L3 interface used for the lookup. */
        entry->outIfIndex = n->port;
        entry->tag = 0u;
        entry->attr = 0u;
        entry->ndFlags = (entry->family == ERSPAN_ARP_FAMILY_ND) ? ERSPAN_ND_FLAG_USABLE : 0u;
        return 0u;
    }
    return L3_NOT_FOUND;
}

uint32_t MIRR_L3_BindArp(ArpEntry *entry)
{
    return fill_neighbour(entry);
}

uint32_t MIRR_L3_GetNdByKey(ArpEntry *entry)
{
    return fill_neighbour(entry);
}

/* Neighbour learning: a real L3 service would resolve the address and let a
 * later refresh find it. */
uint32_t MIRR_L3_StopArpMiss(uint32_t obIndex)
{
    (void)obIndex;
    return 0u;
}

uint32_t MIRR_L3_SaveArpMissData(uint32_t obIndex, const ArpEntry *entry)
{
    (void)obIndex;
    (void)entry;
    return 0u;
}

uint32_t MIRR_L3_TriggerNdMiss(const NdMissData *missData, uint32_t op)
{
    (void)missData;
    (void)op;
    return 0u;
}

/* ---- Interfaces ---- */

uint32_t MIRR_L3_GetVsiIndex(uint32_t ifIndex, uint32_t *vsi)
{
    const Interface *intf = interface_of(ifIndex);
    /* vsi is not written for an unknown interface. */
    if (intf == NULL) {
        return L3_NOT_FOUND;
    }
    *vsi = intf->vsi;
    return 0u;
}

uint32_t MIRR_IFM_IsIfIndexSupportByErspan(uint32_t ifIndex)
{
    return interface_of(ifIndex) != NULL;
}

/* Every port of an interface in the table is up. */
uint32_t MIRR_IFM_IsIfIndexLinkUp(uint32_t ifIndex)
{
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        /* The argument is matched against the port field, not ifIndex; passing an L3 interface
           index would ask about a different number space. */
        if (interfaces[i].used && interfaces[i].port == ifIndex) {
            return 1u;
        }
    }
    return 0u;
}

/* ---- AIBs ---- */

uint32_t MIRR_L3_AllocAib(uint32_t appId, const AibRequest *request, const AibKey *key,
                          AibHandle *handle)
{
    /* The key is checked before any row is taken, so a refused request uses up neither a row nor
       an id. */
    if (appId != ERSPAN_AIB_APP_ID || key->keyLen != sizeof(uint32_t)) {
        return 1u;
    }
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        /* Both AIB kinds draw on the same 8 rows, so using many of one kind leaves fewer for the
           other. */
        if (!aibs[i].used) {
            /* The key's data is valid for this call only: keep the value. */
            aibs[i] = (Aib){1, request->aibKind, nextAibId++, 1u, *key->keyData};
            handle->aibId = aibs[i].id;
            handle->aibVer = aibs[i].ver;
            return 0u;
        }
    }
    return ERSPAN_AIB_RESOURCES_SHORT;
}

uint32_t MIRR_L3_FreeAib(uint32_t appId, const AibRequest *request, const AibHandle *handle)
{
    (void)appId;
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        /* All three values must agree with a row in use. Freeing the same handle twice therefore
           gives L3_NOT_FOUND the second time and leaves other rows alone. */
        if (aibs[i].used && aibs[i].kind == request->aibKind && aibs[i].id == handle->aibId &&
            aibs[i].ver == handle->aibVer) {
            aibs[i].used = 0;
            return 0u;
        }
    }
    return L3_NOT_FOUND;
}

/* Only boards other than the main board hold AIBs. */
uint32_t MIRR_L3_HoldAib(uint32_t appId, const AibKey *key, const AibRequest *request,
                         const AibHandle *handle)
{
    (void)appId;
    for (uint32_t i = 0; i < EX_MAX_ENTRIES; ++i) {
        if (!aibs[i].used) {
            /* The id and version come from the handle and not from nextAibId, so the same handle
               can later free the row. */
            aibs[i] = (Aib){1, request->aibKind, handle->aibId, handle->aibVer, *key->keyData};
            return 0u;
        }
    }
    return ERSPAN_AIB_RESOURCES_SHORT;
}

uint32_t MIRR_INTF_SetMirrAib(uint32_t obIndex, uint32_t op, const AibPair *pair)
{
    (void)obIndex;
    (void)op;
    (void)pair;
    return 0u;
}
