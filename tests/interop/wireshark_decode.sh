#!/bin/sh
# Wireshark's BACnet dissector reads our ReadProperty request and our
# simulator's answer: both go into a pcap (UDP 47808 both ways, so the
# dissector picks BVLC) and tshark's decode must name the object, the
# property and the value.
# Usage: wireshark_decode.sh BACNET_EXCHANGE_DUMP WORK_DIR
set -eu
dump_tool=$1
work=$2
mkdir -p "$work"

# analog-input 3000368 at t = 15 s: ramp 10 + 0.5/s = 17.5.
"$dump_tool" 3000368 15 > "$work/exchange.txt"
text2pcap -q -4 127.0.0.1,127.0.0.1 -u 47808,47808 "$work/exchange.txt" "$work/exchange.pcap"
tshark -r "$work/exchange.pcap" -V > "$work/decode.txt"
tshark -r "$work/exchange.pcap" -T fields -E separator=';' \
  -e bacapp.type -e bacapp.confirmed_service -e bacapp.objectType -e bacapp.instance_number \
  -e bacapp.property_identifier -e bacapp.present_value.real > "$work/fields.txt"
cat "$work/fields.txt"

fail() {
  echo "wireshark_decode: FAILED: $1 (full decode in $work/decode.txt)"
  exit 1
}
[ "$(wc -l < "$work/fields.txt")" -eq 2 ] || fail "expected two BACnet packets"
# Request: Confirmed-REQ (0) readProperty (12), analog-input (0) 3000368, present-value (85).
sed -n 1p "$work/fields.txt" | grep -qx '0;12;0;3000368;85;' || fail "request fields"
# Answer: Complex-ACK (3) readProperty, same object and property, REAL 17.5.
sed -n 2p "$work/fields.txt" | grep -qx '3;12;0;3000368;85;17.5' || fail "answer fields"
grep -q 'analog-input' "$work/decode.txt" || fail "no analog-input in the decode"
grep -q 'present-value' "$work/decode.txt" || fail "no present-value in the decode"
grep -qi 'malformed' "$work/decode.txt" && fail "the dissector found a malformed packet"
echo "wireshark_decode: passed"
