#!/bin/sh
# Wireshark's BACnet dissector reads our Who-Is (a broadcast with a device
# instance range) and our simulator's I-Am: both go into a pcap (UDP 47808
# both ways, so the dissector picks BVLC) and tshark's decode must name the
# service, the range, the device and what it announces.
# Usage: wireshark_decodes_discovery.sh BACNET_DISCOVERY_DUMP WORK_DIR
set -eu
dump_tool=$1
work=$2
mkdir -p "$work"

"$dump_tool" 2999000 3000000 > "$work/discovery.txt"
text2pcap -q -4 127.0.0.1,127.255.255.255 -u 47808,47808 "$work/discovery.txt" "$work/discovery.pcap"
tshark -r "$work/discovery.pcap" -V > "$work/decode.txt"
tshark -r "$work/discovery.pcap" -T fields -E separator=';' \
  -e bvlc.function -e bacapp.type -e bacapp.unconfirmed_service \
  -e bacapp.who_is.low_limit -e bacapp.who_is.high_limit \
  -e bacapp.objectType -e bacapp.instance_number -e bacapp.vendor_identifier > "$work/fields.txt"
cat "$work/fields.txt"

fail() {
  echo "wireshark_decodes_discovery: FAILED: $1 (full decode in $work/decode.txt)"
  exit 1
}
[ "$(wc -l < "$work/fields.txt")" -eq 2 ] || fail "expected two BACnet packets"
# Who-Is: Original-Broadcast-NPDU (0x0b), Unconfirmed-REQ (1) who-Is (8), range 2999000..3000000.
sed -n 1p "$work/fields.txt" | grep -qx '0x0b;1;8;2999000;3000000;;;' || fail "Who-Is fields"
# I-Am: Original-Unicast-NPDU (0x0a), Unconfirmed-REQ i-Am (0), device (8) 3000000, vendor 0.
sed -n 2p "$work/fields.txt" | grep -qx '0x0a;1;0;;;8;3000000;0' || fail "I-Am fields"
grep -q 'who-Is' "$work/decode.txt" || fail "no who-Is in the decode"
grep -q 'i-Am' "$work/decode.txt" || fail "no i-Am in the decode"
grep -q 'Maximum ADPU Length Accepted: (Unsigned) 1476' "$work/decode.txt" || fail "max APDU not decoded"
grep -q 'Segmentation Supported: *no-segmentation (3)' "$work/decode.txt" || fail "segmentation not decoded"
grep -qi 'malformed' "$work/decode.txt" && fail "the dissector found a malformed packet"
echo "wireshark_decodes_discovery: passed"
