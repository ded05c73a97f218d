// SPDX-License-Identifier: Apache-2.0 OR GPL-2.0-only
/* The mirror data plane: tc programs on a clsact qdisc.
 *
 * At a source port (ingress for rx, egress for tx) a frame of a session is
 * cloned to the out port that the observe index resolved to, with
 * bpf_clone_redirect. The clone enters the out port's egress hook inside
 * that call, on the same CPU, where the second half takes it: it cuts the
 * frame to what the out port's MTU leaves room for, puts the ERSPAN type II
 * headers in front of it (bpf_skb_change_head works for every frame type,
 * ARP included), and lets it go out to the next hop's MAC.
 *
 *   outer Ethernet (next hop <- out port), optional 802.1Q tag
 *   IPv4 (DF, checksum) or IPv6, protocol 47
 *   GRE: S bit, protocol 0x88BE, sequence number of the observe index
 *   ERSPAN II: version 1, VLAN, CoS, En, T, session id = observe index,
 *              index = source ifindex
 *   the mirrored frame, as it was at the source port
 *
 * Every frame is passed on unchanged (TC_ACT_OK): mirroring never drops
 * traffic, it only fails to copy it, and counts that.
 */
#include <linux/bpf.h>
#include <linux/if_ether.h>
#include <linux/pkt_cls.h>
#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>

#include "erspan_linux/dataplane_abi.h"

/* The kernel lends bpf_check_mtu to GPL programs only: loaded, this program
 * is used under the GPL of its two licences. */
char LICENSE[] SEC("license") = "GPL";

struct {
    __uint(type, BPF_MAP_TYPE_ARRAY);
    __uint(max_entries, ERSPAN_DP_OBSERVE_MAX);
    __type(key, __u32);
    __type(value, struct erspan_dp_observe);
} observe SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_HASH);
    __uint(max_entries, ERSPAN_DP_SESSIONS_MAX);
    __type(key, __u32);
    __type(value, struct erspan_dp_session);
} sessions SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_ARRAY);
    __uint(max_entries, ERSPAN_DP_OBSERVE_MAX);
    __type(key, __u32);
    __type(value, struct erspan_dp_seq);
} seq SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, ERSPAN_DP_OBSERVE_MAX);
    __type(key, __u32);
    __type(value, struct erspan_dp_stats);
} ob_stats SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_HASH);
    __uint(max_entries, ERSPAN_DP_SESSIONS_MAX);
    __type(key, __u32);
    __type(value, struct erspan_dp_stats);
} port_stats SEC(".maps");

struct {
    __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
    __uint(max_entries, 1);
    __type(key, __u32);
    __type(value, struct erspan_dp_pending);
} pending SEC(".maps");

enum stat_kind { SENT, UNRESOLVED, TOO_BIG, NO_ROOM };

/* The headers written in front of a copy, in wire order. */
struct erspan2_hdr {
    __be16 ver_vlan;     /* version (4 bits) = 1, VLAN (12) */
    __be16 cos_en_t_sid; /* CoS (3), En (2), T (1), session id (10) */
    __be32 index;        /* reserved (12), index (20) */
};

struct gre_seq_hdr {
    __be16 flags;    /* S bit */
    __be16 protocol; /* 0x88BE: ERSPAN type II */
    __be32 seq;
};

struct ipv4_hdr {
    __u8 ver_ihl;
    __u8 tos;
    __be16 tot_len;
    __be16 id;
    __be16 frag_off;
    __u8 ttl;
    __u8 protocol;
    __sum16 check;
    __be32 saddr;
    __be32 daddr;
};

struct ipv6_hdr {
    __be32 ver_tc_flow;
    __be16 payload_len;
    __u8 nexthdr;
    __u8 hop_limit;
    __u8 saddr[16];
    __u8 daddr[16];
};

/* What follows the IP header: GRE, then ERSPAN. */
struct tunnel_hdr {
    struct gre_seq_hdr gre;
    struct erspan2_hdr erspan;
};

#define GRE_S_BIT 0x1000
#define IPPROTO_GRE_NUM 47
#define IP_DF 0x4000
#define ERSPAN_EN_UNTAGGED 0u
#define ERSPAN_EN_8021Q 2u     /* tagged at the source, the tag not in the inner frame */
#define ERSPAN_EN_PRESERVED 3u /* the tag kept inside the inner frame */

static __always_inline void count(__u32 ob_index, __u32 src_ifindex, enum stat_kind kind,
                                  __u64 bytes, int truncated)
{
    struct erspan_dp_stats *per_ob = bpf_map_lookup_elem(&ob_stats, &ob_index);
    struct erspan_dp_stats *per_port = bpf_map_lookup_elem(&port_stats, &src_ifindex);
    struct erspan_dp_stats *all[2] = {per_ob, per_port};
#pragma unroll
    for (int i = 0; i < 2; i++) {
        struct erspan_dp_stats *s = all[i];
        if (!s) {
            continue;
        }
        switch (kind) {
            case SENT:
                s->sent++;
                s->bytes += bytes;
                if (truncated) {
                    s->truncated++;
                }
                break;
            case UNRESOLVED:
                s->drop_unresolved++;
                break;
            case TOO_BIG:
                s->drop_too_big++;
                break;
            case NO_ROOM:
                s->drop_no_room++;
                break;
        }
    }
}

/* The clone of a session's frame at its source port. */
static __always_inline int clone_at_source(struct __sk_buff *skb, __u32 dir)
{
    __u32 ifindex = skb->ifindex;
    struct erspan_dp_session *session = bpf_map_lookup_elem(&sessions, &ifindex);
    if (!session || !(session->dirs & dir)) {
        return TC_ACT_OK;
    }
    __u32 ob_index = session->ob_index;
    struct erspan_dp_observe *ob = bpf_map_lookup_elem(&observe, &ob_index);
    if (!ob || ob->out_ifindex == 0) {
        count(ob_index, ifindex, UNRESOLVED, 0, 0);
        return TC_ACT_OK;
    }
    __u32 key = 0;
    struct erspan_dp_pending *hand = bpf_map_lookup_elem(&pending, &key);
    if (!hand) {
        return TC_ACT_OK;
    }
    hand->armed = 1;
    hand->ob_index = ob_index;
    hand->src_ifindex = ifindex;
    __u32 mark = skb->mark;
    skb->mark = ERSPAN_DP_COPY_MARK;
    long err = bpf_clone_redirect(skb, ob->out_ifindex, 0);
    skb->mark = mark;
    /* Still armed: the clone never reached the out port's egress (no such
     * device, the device down or refusing it); nothing was sent. */
    if (hand->armed) {
        hand->armed = 0;
        count(ob_index, ifindex, NO_ROOM, 0, 0);
    } else if (err) {
        count(ob_index, ifindex, NO_ROOM, 0, 0);
    }
    return TC_ACT_OK;
}

static __always_inline __u16 csum_fold32(__u32 sum)
{
    sum = (sum & 0xffff) + (sum >> 16);
    sum = (sum & 0xffff) + (sum >> 16);
    return (__u16)~sum;
}

static __always_inline void fill_erspan(struct erspan2_hdr *h, __u32 vlan_tci, __u32 en,
                                        int truncated, __u32 ob_index, __u32 src_ifindex)
{
    __u16 vid = vlan_tci & 0x0fff;
    __u16 cos = (vlan_tci >> 13) & 0x7;
    h->ver_vlan = bpf_htons((1u << 12) | vid);
    h->cos_en_t_sid = bpf_htons((cos << 13) | ((en & 3) << 11) | ((truncated ? 1u : 0u) << 10) |
                                (ob_index & 0x3ff));
    h->index = bpf_htonl(src_ifindex & 0xfffff);
}

/* The encapsulation of a copy at its out port. */
static __always_inline int encapsulate(struct __sk_buff *skb, struct erspan_dp_pending *hand)
{
    __u32 ob_index = hand->ob_index;
    __u32 src_ifindex = hand->src_ifindex;
    hand->armed = 0;
    skb->mark = 0;
    struct erspan_dp_observe *ob = bpf_map_lookup_elem(&observe, &ob_index);
    if (!ob || ob->out_ifindex == 0) {
        count(ob_index, src_ifindex, UNRESOLVED, 0, 0);
        return TC_ACT_SHOT;
    }
    const int v6 = ob->family == ERSPAN_DP_FAMILY_V6;
    const __u32 ip_len = v6 ? ERSPAN_DP_IPV6_LEN : ERSPAN_DP_IPV4_LEN;
    const __u32 outer_len = ERSPAN_DP_ETH_LEN + ip_len + ERSPAN_DP_GRE_LEN + ERSPAN_DP_ERSPAN2_LEN;

    /* The original's VLAN: in the frame, or (stripped by the receiving
     * device) beside it. A stripped tag must not be put back on the copy's
     * outer header by the out port, so it goes. */
    __u32 vlan_tci = 0;
    __u32 en = ERSPAN_EN_UNTAGGED;
    if (skb->vlan_present) {
        vlan_tci = skb->vlan_tci;
        en = ERSPAN_EN_8021Q;
        if (bpf_skb_vlan_pop(skb)) {
            count(ob_index, src_ifindex, NO_ROOM, 0, 0);
            return TC_ACT_SHOT;
        }
    } else {
        __be16 proto = 0;
        __be16 tci = 0;
        if (bpf_skb_load_bytes(skb, 12, &proto, 2) == 0 &&
            (proto == bpf_htons(ETH_P_8021Q) || proto == bpf_htons(ETH_P_8021AD)) &&
            bpf_skb_load_bytes(skb, 14, &tci, 2) == 0) {
            vlan_tci = bpf_ntohs(tci);
            en = ERSPAN_EN_PRESERVED;
        }
    }

    /* Never more than the out port's MTU: what does not fit is cut off and
     * the copy says so (T). A GSO clone is one frame of up to 64 KiB; the
     * cut also ends its segmentation. */
    __u32 mtu = 0;
    bpf_check_mtu(skb, 0, &mtu, 0, 0);
    if (mtu < ip_len + ERSPAN_DP_GRE_LEN + ERSPAN_DP_ERSPAN2_LEN + ERSPAN_DP_ETH_LEN) {
        count(ob_index, src_ifindex, TOO_BIG, 0, 0);
        return TC_ACT_SHOT;
    }
    const __u32 room = mtu - ip_len - ERSPAN_DP_GRE_LEN - ERSPAN_DP_ERSPAN2_LEN;
    int truncated = 0;
    if (skb->len > room) {
        if (bpf_skb_change_tail(skb, room, 0)) {
            count(ob_index, src_ifindex, TOO_BIG, 0, 0);
            return TC_ACT_SHOT;
        }
        truncated = 1;
    } else if (skb->gso_segs > 1 || skb->gso_size != 0) {
        if (bpf_skb_change_tail(skb, skb->len, 0)) {
            count(ob_index, src_ifindex, TOO_BIG, 0, 0);
            return TC_ACT_SHOT;
        }
    }
    const __u32 inner_len = skb->len;
    if (bpf_skb_change_head(skb, outer_len, 0)) {
        count(ob_index, src_ifindex, NO_ROOM, 0, 0);
        return TC_ACT_SHOT;
    }

    struct erspan_dp_seq *sq = bpf_map_lookup_elem(&seq, &ob_index);
    __u32 sequence = sq ? __sync_fetch_and_add(&sq->next, 1) : 0;
    const __u32 payload = ERSPAN_DP_GRE_LEN + ERSPAN_DP_ERSPAN2_LEN + inner_len;
    struct ethhdr eth = {};
    __builtin_memcpy(eth.h_dest, ob->dst_mac, 6);
    __builtin_memcpy(eth.h_source, ob->src_mac, 6);
    eth.h_proto = bpf_htons(v6 ? ETH_P_IPV6 : ETH_P_IP);
    struct tunnel_hdr tunnel = {};
    tunnel.gre.flags = bpf_htons(GRE_S_BIT);
    tunnel.gre.protocol = bpf_htons(ETH_P_ERSPAN);
    tunnel.gre.seq = bpf_htonl(sequence);
    fill_erspan(&tunnel.erspan, vlan_tci, en, truncated, ob_index, src_ifindex);
    long err = bpf_skb_store_bytes(skb, 0, &eth, sizeof(eth), 0);
    if (!v6) {
        struct ipv4_hdr ip = {};
        ip.ver_ihl = 0x45;
        ip.tos = (ob->dscp & 0x3f) << 2;
        ip.tot_len = bpf_htons(ERSPAN_DP_IPV4_LEN + payload);
        ip.id = bpf_htons(sequence & 0xffff);
        ip.frag_off = bpf_htons(IP_DF);
        ip.ttl = ob->ttl;
        ip.protocol = IPPROTO_GRE_NUM;
        __builtin_memcpy(&ip.saddr, ob->src, 4);
        __builtin_memcpy(&ip.daddr, ob->dst, 4);
        __u32 sum = 0;
        const __u16 *words = (const __u16 *)&ip;
#pragma unroll
        for (int i = 0; i < 10; i++) {
            sum += words[i];
        }
        ip.check = csum_fold32(sum);
        err = err ?: bpf_skb_store_bytes(skb, ERSPAN_DP_ETH_LEN, &ip, sizeof(ip), 0);
    } else {
        struct ipv6_hdr ip = {};
        ip.ver_tc_flow = bpf_htonl((6u << 28) | ((__u32)(ob->dscp & 0x3f) << 22));
        ip.payload_len = bpf_htons(payload);
        ip.nexthdr = IPPROTO_GRE_NUM;
        ip.hop_limit = ob->ttl;
        __builtin_memcpy(ip.saddr, ob->src, 16);
        __builtin_memcpy(ip.daddr, ob->dst, 16);
        err = err ?: bpf_skb_store_bytes(skb, ERSPAN_DP_ETH_LEN, &ip, sizeof(ip), 0);
    }
    err = err ?: bpf_skb_store_bytes(skb, ERSPAN_DP_ETH_LEN + ip_len, &tunnel, sizeof(tunnel), 0);
    if (err) {
        count(ob_index, src_ifindex, NO_ROOM, 0, 0);
        return TC_ACT_SHOT;
    }
    if (ob->vlan != 0 && bpf_skb_vlan_push(skb, bpf_htons(ETH_P_8021Q), ob->vlan)) {
        count(ob_index, src_ifindex, NO_ROOM, 0, 0);
        return TC_ACT_SHOT;
    }
    count(ob_index, src_ifindex, SENT, skb->len, truncated);
    return TC_ACT_OK;
}

SEC("tc")
int erspan_ingress(struct __sk_buff *skb)
{
    return clone_at_source(skb, ERSPAN_DP_RX);
}

SEC("tc")
int erspan_egress(struct __sk_buff *skb)
{
    if (skb->mark == ERSPAN_DP_COPY_MARK) {
        __u32 key = 0;
        struct erspan_dp_pending *hand = bpf_map_lookup_elem(&pending, &key);
        if (hand && hand->armed) {
            return encapsulate(skb, hand);
        }
    }
    return clone_at_source(skb, ERSPAN_DP_TX);
}
