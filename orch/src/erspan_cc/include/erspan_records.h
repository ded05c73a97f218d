/*
 * SPDX-License-Identifier: Apache-2.0
 * Fixed-layout records exchanged between the ERSPAN library, the mirror core,
 * the mirror database and the L3 service.
 *
 * Every record is stored, table-synced to peer boards or handed to the L3
 * service byte for byte, so each layout is pinned below with static_assert on
 * its size and on the offset of every named field. Integers are unsigned and
 * little-endian. Bytes named reserved* belong to the owner of the record: the
 * library zero-fills them and never reads them.
 *
 * This header compiles as C89, C99, C11 and as C++ (the layout checks need
 * a compiler with static assertions; see ERSPAN_STATIC_ASSERT).
 */
#ifndef ERSPAN_RECORDS_H
#define ERSPAN_RECORDS_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The layout checks use the compiler's static assertion: C11's and C++'s,
 * and GCC's and Clang's in C89 and C99 too (as an extension, which
 * __extension__ keeps quiet under -pedantic). A C89 or C99 compiler without
 * one includes the header unchecked. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#define ERSPAN_STATIC_ASSERT(cond, what) static_assert(cond, what)
#elif defined(__GNUC__)
#define ERSPAN_STATIC_ASSERT(cond, what) __extension__ _Static_assert(cond, what)
#else
#define ERSPAN_STATIC_ASSERT(cond, what) struct erspan_layout_unchecked
#endif
#define ERSPAN_PIN_SIZE(type, size) ERSPAN_STATIC_ASSERT(sizeof(type) == (size), #type " size")
#define ERSPAN_PIN_FIELD(type, field, offset) \
    ERSPAN_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " offset")

/* ipType values of PortObserveCfg and MirrorArp. */
#define ERSPAN_IP_TYPE_NONE 0u
#define ERSPAN_IP_TYPE_V4 1u
#define ERSPAN_IP_TYPE_V6 2u

/* Route flags written beside the next hops: only the direct bit is read. */
#define ERSPAN_ROUTE_FLAG_DIRECT 0x2u

/* Capacity of every next-hop buffer handed to the route lookups. */
#define ERSPAN_NHP_ITEM_CAPACITY 128u

/* Database key of every stored record: (vrId, obIndex). */
typedef struct MirrorKey {
    uint32_t vrId;
    uint32_t obIndex;
} MirrorKey;
ERSPAN_PIN_SIZE(MirrorKey, 8);
ERSPAN_PIN_FIELD(MirrorKey, vrId, 0);
ERSPAN_PIN_FIELD(MirrorKey, obIndex, 4);

/* Observe configuration of one observe index, owned by the mirror core. */
typedef struct PortObserveCfg {
    uint16_t vrId;
    uint8_t reserved2;
    uint8_t ecmpMark; /* ECMP flag possible only when exactly 1 */
    uint32_t obIndex;
    uint32_t outIfIndex; /* required out interface, 0 = any */
    uint32_t dipV4;      /* host order */
    uint32_t sipV4;      /* host order */
    uint16_t hdrParam;   /* low byte travels in the ARP-head message */
    uint16_t cfgTag;
    uint8_t reserved24[4];
    uint8_t ecmpInhibit; /* non-zero: never ECMP */
    uint8_t reserved29[11];
    uint32_t ipType;
    uint8_t reserved44[4];
    uint8_t dipV6[16]; /* network order */
    uint8_t sipV6[16]; /* network order */
    uint32_t vrfIndex;
    uint8_t reserved84[4];
} PortObserveCfg;
ERSPAN_PIN_SIZE(PortObserveCfg, 88);
ERSPAN_PIN_FIELD(PortObserveCfg, vrId, 0);
ERSPAN_PIN_FIELD(PortObserveCfg, ecmpMark, 3);
ERSPAN_PIN_FIELD(PortObserveCfg, obIndex, 4);
ERSPAN_PIN_FIELD(PortObserveCfg, outIfIndex, 8);
ERSPAN_PIN_FIELD(PortObserveCfg, dipV4, 12);
ERSPAN_PIN_FIELD(PortObserveCfg, sipV4, 16);
ERSPAN_PIN_FIELD(PortObserveCfg, hdrParam, 20);
ERSPAN_PIN_FIELD(PortObserveCfg, cfgTag, 22);
ERSPAN_PIN_FIELD(PortObserveCfg, ecmpInhibit, 28);
ERSPAN_PIN_FIELD(PortObserveCfg, ipType, 40);
ERSPAN_PIN_FIELD(PortObserveCfg, dipV6, 48);
ERSPAN_PIN_FIELD(PortObserveCfg, sipV6, 64);
ERSPAN_PIN_FIELD(PortObserveCfg, vrfIndex, 80);

/* Mirror-ARP record: the resolved ERSPAN out info of one observe index. */
typedef struct MirrorArp {
    uint32_t vrId;
    uint32_t obIndex;
    uint32_t reserved1; /* carried unchanged through refreshes */
    uint32_t dipV4;
    uint32_t isDirect;
    uint32_t outIfIndex; /* 0 = not resolved */
    uint32_t nhAttr;
    uint32_t isResolved;
    uint32_t cfgOutIfIndex;
    uint32_t ipType;
    uint8_t reserved40[8];
    uint8_t dipV6[16]; /* network order */
    uint32_t vsiIndex;
    uint32_t nhTag;
    uint32_t cfgTag;
    uint32_t nhIfIndex;
    uint32_t nhIpV4;
    uint32_t nhIpV6[4]; /* key form: four host-order words */
    uint32_t isEcmp;
    uint8_t nhMac[6];
    uint8_t reserved110[2];
} MirrorArp;
ERSPAN_PIN_SIZE(MirrorArp, 112);
ERSPAN_PIN_FIELD(MirrorArp, vrId, 0);
ERSPAN_PIN_FIELD(MirrorArp, obIndex, 4);
ERSPAN_PIN_FIELD(MirrorArp, reserved1, 8);
ERSPAN_PIN_FIELD(MirrorArp, dipV4, 12);
ERSPAN_PIN_FIELD(MirrorArp, isDirect, 16);
ERSPAN_PIN_FIELD(MirrorArp, outIfIndex, 20);
ERSPAN_PIN_FIELD(MirrorArp, nhAttr, 24);
ERSPAN_PIN_FIELD(MirrorArp, isResolved, 28);
ERSPAN_PIN_FIELD(MirrorArp, cfgOutIfIndex, 32);
ERSPAN_PIN_FIELD(MirrorArp, ipType, 36);
ERSPAN_PIN_FIELD(MirrorArp, dipV6, 48);
ERSPAN_PIN_FIELD(MirrorArp, vsiIndex, 64);
ERSPAN_PIN_FIELD(MirrorArp, nhTag, 68);
ERSPAN_PIN_FIELD(MirrorArp, cfgTag, 72);
ERSPAN_PIN_FIELD(MirrorArp, nhIfIndex, 76);
ERSPAN_PIN_FIELD(MirrorArp, nhIpV4, 80);
ERSPAN_PIN_FIELD(MirrorArp, nhIpV6, 84);
ERSPAN_PIN_FIELD(MirrorArp, isEcmp, 100);
ERSPAN_PIN_FIELD(MirrorArp, nhMac, 104);

/* The AIB pair of one observe index. */
typedef struct AibRes {
    uint32_t vrId; /* the main board stores 0 */
    uint32_t obIndex;
    uint32_t aib2Id;
    uint32_t aib1Id; /* 0 when no aib1 was allocated */
    uint64_t aib2Ver;
    uint64_t aib1Ver;
} AibRes;
ERSPAN_PIN_SIZE(AibRes, 32);
ERSPAN_PIN_FIELD(AibRes, vrId, 0);
ERSPAN_PIN_FIELD(AibRes, obIndex, 4);
ERSPAN_PIN_FIELD(AibRes, aib2Id, 8);
ERSPAN_PIN_FIELD(AibRes, aib1Id, 12);
ERSPAN_PIN_FIELD(AibRes, aib2Ver, 16);
ERSPAN_PIN_FIELD(AibRes, aib1Ver, 24);

/* ---- IPv4 resolution ---- */

typedef struct RouteKey {
    uint32_t vrId;
    uint32_t vrfIndex;
    uint32_t dipV4;
} RouteKey;
ERSPAN_PIN_SIZE(RouteKey, 12);
ERSPAN_PIN_FIELD(RouteKey, vrId, 0);
ERSPAN_PIN_FIELD(RouteKey, vrfIndex, 4);
ERSPAN_PIN_FIELD(RouteKey, dipV4, 8);

typedef struct NhpItem {
    uint8_t reserved0[4];
    uint32_t valid;   /* 1 = usable; ignored on a direct route */
    uint32_t nhIp;    /* host order */
    uint32_t ifIndex; /* L3 interface of the next hop */
    uint8_t reserved16[16];
} NhpItem;
ERSPAN_PIN_SIZE(NhpItem, 32);
ERSPAN_PIN_FIELD(NhpItem, valid, 4);
ERSPAN_PIN_FIELD(NhpItem, nhIp, 8);
ERSPAN_PIN_FIELD(NhpItem, ifIndex, 12);

#define ERSPAN_ARP_FAMILY_ARP 0u
#define ERSPAN_ARP_FAMILY_ND 1u
#define ERSPAN_ARP_TYPE_FAKE 2u
#define ERSPAN_ND_FLAG_USABLE 0x1u

/* Neighbour entry (ARP or ND) exchanged with the L3 service. */
typedef struct ArpEntry {
    uint32_t family; /* 0 = ARP, 1 = ND */
    uint32_t ifIndex;
    uint32_t ipAddr[4]; /* IPv4 in word 0; IPv6 in key form */
    uint32_t vrId;
    uint32_t vrfIndex;
    uint8_t mac[6];
    uint8_t arpType; /* 2 = fake entry */
    uint8_t reserved39;
    uint32_t outIfIndex;
    uint8_t reserved44[8];
    uint16_t tag;
    uint8_t reserved54[9];
    uint8_t ndFlags; /* bit 0 = ND entry usable */
    uint8_t reserved64[72];
    uint32_t attr;
    uint8_t reserved140[144];
} ArpEntry;
ERSPAN_PIN_SIZE(ArpEntry, 284);
ERSPAN_PIN_FIELD(ArpEntry, family, 0);
ERSPAN_PIN_FIELD(ArpEntry, ifIndex, 4);
ERSPAN_PIN_FIELD(ArpEntry, ipAddr, 8);
ERSPAN_PIN_FIELD(ArpEntry, vrId, 24);
ERSPAN_PIN_FIELD(ArpEntry, vrfIndex, 28);
ERSPAN_PIN_FIELD(ArpEntry, mac, 32);
ERSPAN_PIN_FIELD(ArpEntry, arpType, 38);
ERSPAN_PIN_FIELD(ArpEntry, outIfIndex, 40);
ERSPAN_PIN_FIELD(ArpEntry, tag, 52);
ERSPAN_PIN_FIELD(ArpEntry, ndFlags, 63);
ERSPAN_PIN_FIELD(ArpEntry, attr, 136);

/* Caller's record filled by ERSPAN_SetArpMissData: four words, nothing else. */
typedef struct ArpMissData {
    uint32_t first;
    uint8_t reserved4[4];
    uint32_t second;
    uint8_t reserved12[12];
    uint32_t cleared; /* always written 0 */
    uint8_t reserved28[12];
    uint32_t third;
} ArpMissData;
ERSPAN_PIN_SIZE(ArpMissData, 44);
ERSPAN_PIN_FIELD(ArpMissData, first, 0);
ERSPAN_PIN_FIELD(ArpMissData, second, 8);
ERSPAN_PIN_FIELD(ArpMissData, cleared, 24);
ERSPAN_PIN_FIELD(ArpMissData, third, 40);

/* ---- IPv6 resolution ---- */

typedef struct RouteKeyV6 {
    uint32_t vrId;
    uint32_t vrfIndex;
    uint32_t dipV6[4]; /* key form */
} RouteKeyV6;
ERSPAN_PIN_SIZE(RouteKeyV6, 24);
ERSPAN_PIN_FIELD(RouteKeyV6, vrId, 0);
ERSPAN_PIN_FIELD(RouteKeyV6, vrfIndex, 4);
ERSPAN_PIN_FIELD(RouteKeyV6, dipV6, 8);

#define ERSPAN_NH_KIND_NO_ND_MISS 11u

typedef struct NhpItemV6 {
    uint8_t reserved0[4];
    uint32_t valid;
    uint32_t nhIp[4]; /* key form, used as delivered */
    uint32_t ifIndex;
    uint8_t reserved28[4];
    uint32_t nhKind; /* 11 = never send an ND-miss request */
    uint8_t reserved36[8];
} NhpItemV6;
ERSPAN_PIN_SIZE(NhpItemV6, 44);
ERSPAN_PIN_FIELD(NhpItemV6, valid, 4);
ERSPAN_PIN_FIELD(NhpItemV6, nhIp, 8);
ERSPAN_PIN_FIELD(NhpItemV6, ifIndex, 24);
ERSPAN_PIN_FIELD(NhpItemV6, nhKind, 32);

typedef struct NdMissData {
    uint32_t vrId;
    uint32_t vrfIndex;
    uint32_t ipAddr[4]; /* key form */
    uint8_t reserved24[16];
    uint32_t ifIndex;
    uint8_t reserved44[12];
} NdMissData;
ERSPAN_PIN_SIZE(NdMissData, 56);
ERSPAN_PIN_FIELD(NdMissData, vrId, 0);
ERSPAN_PIN_FIELD(NdMissData, vrfIndex, 4);
ERSPAN_PIN_FIELD(NdMissData, ipAddr, 8);
ERSPAN_PIN_FIELD(NdMissData, ifIndex, 40);

/* ---- Route-info answer, owned by the mirror core (at least 160 bytes) ---- */

typedef struct RouteInfo {
    uint8_t reserved0[16];
    uint32_t outIfIndex;
    uint32_t nhTag;
    uint8_t reserved24[28];
    uint32_t sipV4;
    uint32_t dipV4;
    uint8_t reserved60[16];
    uint32_t vsiIndex;
    uint8_t reserved80[4];
    uint8_t sipV6[16];
    uint8_t dipV6[16];
    uint8_t reserved116[4];
    uint32_t isEcmp;
    uint8_t reserved124[16];
    uint32_t aib2Id;
    uint32_t aib2VerLow;
    uint32_t nhAttr;
    uint32_t aib1Id;
    uint32_t aib1VerLow;
} RouteInfo;
ERSPAN_PIN_SIZE(RouteInfo, 160);
ERSPAN_PIN_FIELD(RouteInfo, outIfIndex, 16);
ERSPAN_PIN_FIELD(RouteInfo, nhTag, 20);
ERSPAN_PIN_FIELD(RouteInfo, sipV4, 52);
ERSPAN_PIN_FIELD(RouteInfo, dipV4, 56);
ERSPAN_PIN_FIELD(RouteInfo, vsiIndex, 76);
ERSPAN_PIN_FIELD(RouteInfo, sipV6, 84);
ERSPAN_PIN_FIELD(RouteInfo, dipV6, 100);
ERSPAN_PIN_FIELD(RouteInfo, isEcmp, 120);
ERSPAN_PIN_FIELD(RouteInfo, aib2Id, 140);
ERSPAN_PIN_FIELD(RouteInfo, aib2VerLow, 144);
ERSPAN_PIN_FIELD(RouteInfo, nhAttr, 148);
ERSPAN_PIN_FIELD(RouteInfo, aib1Id, 152);
ERSPAN_PIN_FIELD(RouteInfo, aib1VerLow, 156);

/* ---- AIB records ---- */

#define ERSPAN_AIB_APP_ID 15u
#define ERSPAN_AIB_KIND_AIB1 0u
#define ERSPAN_AIB_KIND_AIB2 1u
#define ERSPAN_AIB_RESOURCES_SHORT 2u

typedef struct AibRequest {
    uint32_t aibKind; /* 1 = aib2, 0 = aib1 */
    uint32_t param1;  /* always 1 */
    uint32_t param2;  /* always 0 */
    uint32_t param3;  /* always 0 */
    uint32_t param4;  /* always 2 */
} AibRequest;
ERSPAN_PIN_SIZE(AibRequest, 20);
ERSPAN_PIN_FIELD(AibRequest, aibKind, 0);
ERSPAN_PIN_FIELD(AibRequest, param1, 4);
ERSPAN_PIN_FIELD(AibRequest, param2, 8);
ERSPAN_PIN_FIELD(AibRequest, param3, 12);
ERSPAN_PIN_FIELD(AibRequest, param4, 16);

typedef struct AibHandle {
    uint64_t aibVer;
    uint32_t aibId;
    uint8_t reserved12[4]; /* keeps the record 16 bytes also where uint64_t aligns to 4 */
} AibHandle;
ERSPAN_PIN_SIZE(AibHandle, 16);
ERSPAN_PIN_FIELD(AibHandle, aibVer, 0);
ERSPAN_PIN_FIELD(AibHandle, aibId, 8);

/* Owner key of the AIBs of one observe index: a pointer to a 4-byte value. */
typedef struct AibKey {
    const uint32_t *keyData;
    uint32_t keyLen; /* always 4 */
} AibKey;
ERSPAN_PIN_FIELD(AibKey, keyData, 0);
ERSPAN_PIN_FIELD(AibKey, keyLen, sizeof(void *));
#if UINTPTR_MAX == 0xFFFFFFFFu
ERSPAN_PIN_SIZE(AibKey, 8);
#else
ERSPAN_PIN_SIZE(AibKey, 16);
#endif

/* The pair as the binding call takes it: bytes 8 to 31 of AibRes. */
typedef struct AibPair {
    uint32_t aib2Id;
    uint32_t aib1Id;
    uint64_t aib2Ver;
    uint64_t aib1Ver;
} AibPair;
ERSPAN_PIN_SIZE(AibPair, 24);
ERSPAN_PIN_FIELD(AibPair, aib2Id, 0);
ERSPAN_PIN_FIELD(AibPair, aib1Id, 4);
ERSPAN_PIN_FIELD(AibPair, aib2Ver, 8);
ERSPAN_PIN_FIELD(AibPair, aib1Ver, 16);

/* ---- Refresh ---- */

#define ERSPAN_TIMER_MSG_TYPE 12u
#define ERSPAN_TIMER_MSG_VALUE 1u

typedef struct TimerMsg {
    uint32_t msgType;  /* 12 */
    uint32_t msgValue; /* 1 */
} TimerMsg;
ERSPAN_PIN_SIZE(TimerMsg, 8);
ERSPAN_PIN_FIELD(TimerMsg, msgType, 0);
ERSPAN_PIN_FIELD(TimerMsg, msgValue, 4);

/* Encapsulation head of one observe index, table-sync 21, sent twice. */
typedef struct ArpHeadMsg {
    uint32_t obIndex;
    uint32_t ipType;
    uint32_t nhAttr;
    uint32_t sipV4;
    uint32_t dipV4;
    uint8_t sipV6[16];
    uint8_t dipV6[16];
    uint32_t headFlag; /* always 1 */
    uint32_t vsiIndex;
    uint32_t syncPhase; /* 1 in the first send, 0 in the second */
    uint8_t reserved64[4];
    uint8_t nhMac[6];
    uint8_t hdrParam;
    uint8_t reserved75;
} ArpHeadMsg;
ERSPAN_PIN_SIZE(ArpHeadMsg, 76);
ERSPAN_PIN_FIELD(ArpHeadMsg, obIndex, 0);
ERSPAN_PIN_FIELD(ArpHeadMsg, ipType, 4);
ERSPAN_PIN_FIELD(ArpHeadMsg, nhAttr, 8);
ERSPAN_PIN_FIELD(ArpHeadMsg, sipV4, 12);
ERSPAN_PIN_FIELD(ArpHeadMsg, dipV4, 16);
ERSPAN_PIN_FIELD(ArpHeadMsg, sipV6, 20);
ERSPAN_PIN_FIELD(ArpHeadMsg, dipV6, 36);
ERSPAN_PIN_FIELD(ArpHeadMsg, headFlag, 52);
ERSPAN_PIN_FIELD(ArpHeadMsg, vsiIndex, 56);
ERSPAN_PIN_FIELD(ArpHeadMsg, syncPhase, 60);
ERSPAN_PIN_FIELD(ArpHeadMsg, nhMac, 68);
ERSPAN_PIN_FIELD(ArpHeadMsg, hdrParam, 74);

/* Table-sync message ids. */
#define ERSPAN_SYNC_ARP_ADD 2u
#define ERSPAN_SYNC_ARP_DEL 3u
#define ERSPAN_SYNC_ARP_REFRESH 4u
#define ERSPAN_SYNC_AIB_ADD 5u
#define ERSPAN_SYNC_AIB_DEL 6u
#define ERSPAN_SYNC_ARP_HEAD 21u

#define ERSPAN_DYN_RES_TYPE_SKIPPED 1u

typedef struct DynResource {
    uint32_t resType; /* 1 = passed over */
    uint32_t reserved4;
    uint32_t resIndex;
    uint32_t obBitmap; /* bit n: serves observe index n (0..31) */
    uint32_t mirrorId;
    uint32_t reserved20;
} DynResource;
ERSPAN_PIN_SIZE(DynResource, 24);
ERSPAN_PIN_FIELD(DynResource, resType, 0);
ERSPAN_PIN_FIELD(DynResource, resIndex, 8);
ERSPAN_PIN_FIELD(DynResource, obBitmap, 12);
ERSPAN_PIN_FIELD(DynResource, mirrorId, 16);

typedef struct ObservDelKey {
    uint32_t mirrorId;
    uint32_t resIndex;
} ObservDelKey;
ERSPAN_PIN_SIZE(ObservDelKey, 8);
ERSPAN_PIN_FIELD(ObservDelKey, mirrorId, 0);
ERSPAN_PIN_FIELD(ObservDelKey, resIndex, 4);

/* Removal buffers of the mirror core; the library reads only mcid. */
typedef struct ObservDelInfo {
    uint8_t reserved0[16];
    uint32_t mcid;
    uint8_t reserved20[140];
} ObservDelInfo;
ERSPAN_PIN_SIZE(ObservDelInfo, 160);
ERSPAN_PIN_FIELD(ObservDelInfo, mcid, 16);

typedef struct PortDelInfo {
    uint8_t opaque[160];
} PortDelInfo;
ERSPAN_PIN_SIZE(PortDelInfo, 160);

#ifdef __cplusplus
}
#endif

#endif /* ERSPAN_RECORDS_H */
