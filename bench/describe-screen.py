#!/usr/bin/env python3
"""The description of a screen as the test stand-in for /dev/fb0 reads it:
fb_var_screeninfo (160 bytes), then fb_fix_screeninfo (80), for WIDTH x
HEIGHT at 32 bits (XRGB8888) or 16 (RGB565).
Usage: describe-screen.py WIDTH HEIGHT BITS FILE"""
import struct
import sys

w, h, bits, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
fields = (16, 8, 0, 8, 8, 0, 0, 8, 0) if bits == 32 else (11, 5, 0, 5, 6, 0, 0, 5, 0)
var = struct.pack("8I", w, h, w, h, 0, 0, bits, 0) + struct.pack("9I", *fields) + struct.pack("3I", 0, 0, 0)
var += bytes(160 - len(var))
# id, smem_start, smem_len, type (packed pixels), type_aux, visual (truecolor),
# three pan steps, padding, line_length
fix = struct.pack("<16sQIIII3HxxI", b"stand-in", 0xFD000000, w * h * bits // 8, 0, 0, 2, 0, 0, 0, w * bits // 8)
fix += bytes(80 - len(fix))
open(path, "wb").write(var + fix)
