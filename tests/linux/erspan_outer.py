#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The outer headers of ERSPAN type II copies in a capture, decoded from the
bytes by the format alone (a second decoder beside tshark's).

    erspan_outer.py FILE.pcap

One line a frame, tab-separated, the fields in FIELDS' order and named as
tshark names them, so that both decoders' lines can be compared as they are;
then `ip.checksum.ok` (1 when the IPv4 header sums to 0xffff) and `inner`,
the mirrored frame in hex. Frames that are not IPv4/GRE/ERSPAN II stop the
run with an error: the captures hold copies only.
"""
import struct
import sys

FIELDS = [
    "eth.dst", "eth.src", "eth.type",
    "ip.version", "ip.hdr_len", "ip.dsfield", "ip.len", "ip.id", "ip.flags",
    "ip.frag_offset", "ip.ttl", "ip.proto", "ip.checksum", "ip.src", "ip.dst",
    "gre.flags_and_version", "gre.proto", "gre.sequence_number",
    "erspan.version", "erspan.vlan", "erspan.cos", "erspan.encap", "erspan.truncated",
    "erspan.spanid", "erspan.reserved", "erspan.index",
]


def frames(path):
    with open(path, "rb") as f:
        data = f.read()
    magic = struct.unpack("<I", data[:4])[0]
    if magic in (0xA1B2C3D4, 0xA1B23C4D):
        order = "<"
    elif magic in (0xD4C3B2A1, 0x4D3CB2A1):
        order = ">"
    else:
        sys.exit(f"{path}: not a pcap file")
    linktype = struct.unpack(order + "I", data[20:24])[0]
    if linktype != 1:
        sys.exit(f"{path}: link type {linktype}, not Ethernet")
    at = 24
    while at + 16 <= len(data):
        incl = struct.unpack(order + "I", data[at + 8:at + 12])[0]
        yield data[at + 16:at + 16 + incl]
        at += 16 + incl


def mac(b):
    return ":".join(f"{x:02x}" for x in b)


def ipv4(b):
    return ".".join(str(x) for x in b)


def decode(frame):
    if len(frame) < 14 + 20 + 8 + 8:
        raise ValueError("too short for ERSPAN II over IPv4")
    eth_type = struct.unpack("!H", frame[12:14])[0]
    if eth_type != 0x0800:
        raise ValueError(f"outer EtherType 0x{eth_type:04x}, not IPv4")
    ip = frame[14:34]
    ver_ihl, tos, tot_len, ident, frag, ttl, proto, check = struct.unpack("!BBHHHBBH", ip[:12])
    if ver_ihl != 0x45 or proto != 47:
        raise ValueError("not IPv4 without options carrying GRE")
    words = struct.unpack("!10H", ip)
    total = sum(words)
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    gre_flags, gre_proto, seq = struct.unpack("!HHI", frame[34:42])
    if gre_flags != 0x1000 or gre_proto != 0x88BE:
        raise ValueError("GRE not S-bit-only with protocol 0x88BE")
    ver_vlan, cos_en_t_sid, index = struct.unpack("!HHI", frame[42:50])
    values = {
        "eth.dst": mac(frame[0:6]),
        "eth.src": mac(frame[6:12]),
        "eth.type": f"0x{eth_type:04x}",
        "ip.version": str(ver_ihl >> 4),
        "ip.hdr_len": str((ver_ihl & 0xF) * 4),
        "ip.dsfield": f"0x{tos:02x}",
        "ip.len": str(tot_len),
        "ip.id": f"0x{ident:04x}",
        "ip.flags": f"0x{frag >> 13:02x}",
        "ip.frag_offset": str(frag & 0x1FFF),
        "ip.ttl": str(ttl),
        "ip.proto": str(proto),
        "ip.checksum": f"0x{check:04x}",
        "ip.src": ipv4(ip[12:16]),
        "ip.dst": ipv4(ip[16:20]),
        "gre.flags_and_version": f"0x{gre_flags:04x}",
        "gre.proto": f"0x{gre_proto:04x}",
        "gre.sequence_number": str(seq),
        "erspan.version": str(ver_vlan >> 12),
        "erspan.vlan": str(ver_vlan & 0x0FFF),
        "erspan.cos": str(cos_en_t_sid >> 13),
        "erspan.encap": str((cos_en_t_sid >> 11) & 3),
        "erspan.truncated": str((cos_en_t_sid >> 10) & 1),
        "erspan.spanid": str(cos_en_t_sid & 0x3FF),
        "erspan.reserved": str(index >> 20),
        "erspan.index": str(index & 0xFFFFF),
    }
    line = [values[name] for name in FIELDS]
    line.append("1" if total == 0xFFFF else "0")
    line.append(frame[50:].hex())
    return line


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: erspan_outer.py FILE.pcap")
    for n, frame in enumerate(frames(sys.argv[1]), 1):
        try:
            print("\t".join(decode(frame)))
        except ValueError as e:
            sys.exit(f"{sys.argv[1]}: frame {n}: {e}")


if __name__ == "__main__":
    main()
