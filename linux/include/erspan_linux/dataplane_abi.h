/* SPDX-License-Identifier: Apache-2.0
 * The records the mirror data plane's tc programs and the agent share
 * through BPF maps. Plain C, included by the BPF program (clang -target
 * bpf) and by the agent on 64 and 32 bits alike: fixed widths, no pointers,
 * explicit padding, so the layout is the same on every side.
 *
 *   observe   array, key obIndex  -> erspan_dp_observe (where copies go)
 *   sessions  hash,  key ifindex  -> erspan_dp_session (which port feeds which index)
 *   seq       array, key obIndex  -> erspan_dp_seq     (the GRE sequence of a session)
 *   ob_stats  per-CPU array, key obIndex -> erspan_dp_stats
 *   port_stats per-CPU hash, key source ifindex -> erspan_dp_stats
 */
#ifndef ERSPAN_LINUX_DATAPLANE_ABI_H
#define ERSPAN_LINUX_DATAPLANE_ABI_H

#ifdef __bpf__
#include <linux/types.h>
typedef __u8 erspan_u8;
typedef __u16 erspan_u16;
typedef __u32 erspan_u32;
typedef __u64 erspan_u64;
#else
#include <stdint.h>
typedef uint8_t erspan_u8;
typedef uint16_t erspan_u16;
typedef uint32_t erspan_u32;
typedef uint64_t erspan_u64;
#endif

/* Observe indexes the data plane can hold (the agent refuses larger ones). */
#define ERSPAN_DP_OBSERVE_MAX 256u
#define ERSPAN_DP_SESSIONS_MAX 1024u

/* erspan_dp_session.dirs */
#define ERSPAN_DP_RX 1u
#define ERSPAN_DP_TX 2u

/* erspan_dp_observe.family */
#define ERSPAN_DP_FAMILY_NONE 0u
#define ERSPAN_DP_FAMILY_V4 4u
#define ERSPAN_DP_FAMILY_V6 6u

/* The mark a copy carries from the source port to the out port's egress,
 * where the encapsulation takes it off again. */
#define ERSPAN_DP_COPY_MARK 0xE59A0C0Du

/* Header sizes of a copy, outside the mirrored frame. */
#define ERSPAN_DP_ETH_LEN 14u
#define ERSPAN_DP_GRE_LEN 8u /* flags, protocol, sequence */
#define ERSPAN_DP_ERSPAN2_LEN 8u
#define ERSPAN_DP_IPV4_LEN 20u
#define ERSPAN_DP_IPV6_LEN 40u

/* Where the copies of one observe index go. out_ifindex 0: nowhere (the
 * record is unresolved or not programmed): frames are counted as dropped. */
struct erspan_dp_observe {
    erspan_u32 out_ifindex;
    erspan_u8 src_mac[6]; /* the out port's own */
    erspan_u8 dst_mac[6]; /* the next hop's */
    erspan_u16 vlan;      /* outer 802.1Q tag, 0 = untagged */
    erspan_u8 family;     /* ERSPAN_DP_FAMILY_V4 or _V6 */
    erspan_u8 ttl;        /* IPv4 TTL or IPv6 hop limit */
    erspan_u8 dscp;       /* 0 to 63 */
    erspan_u8 reserved21[3];
    erspan_u8 src[16]; /* network order; IPv4 in the first 4 bytes */
    erspan_u8 dst[16];
};

struct erspan_dp_session {
    erspan_u32 ob_index;
    erspan_u32 dirs; /* ERSPAN_DP_RX | ERSPAN_DP_TX */
};

struct erspan_dp_seq {
    erspan_u32 next;
    erspan_u32 reserved4;
};

struct erspan_dp_stats {
    erspan_u64 sent;            /* copies handed to the out port */
    erspan_u64 bytes;           /* their bytes on the wire, outer headers included */
    erspan_u64 truncated;       /* sent cut to the out port's MTU (T bit set) */
    erspan_u64 drop_unresolved; /* no copy: the observe index goes nowhere */
    erspan_u64 drop_too_big;    /* no copy: larger than the MTU and not cut */
    erspan_u64 drop_no_room;    /* no copy: the kernel refused the clone or the headers */
};

/* The hand-over from the clone at the source port to the encapsulation at
 * the out port: both run on one CPU, the second inside the first's
 * bpf_clone_redirect, so one per-CPU slot carries it. */
struct erspan_dp_pending {
    erspan_u32 armed;
    erspan_u32 ob_index;
    erspan_u32 src_ifindex;
    erspan_u32 reserved12;
};

#endif
