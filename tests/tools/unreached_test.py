#!/usr/bin/env python3
"""The unreached stage's reading of inlined routines, against readelf output written by hand."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import unreached  # noqa: E402

# a::f and b::f share a short name; a::f is inlined into a kept routine, b::f only into one that
# --gc-sections dropped (its addresses zeroed). a::S's constructor is inlined under its unified
# name (C4), which demangles as the library's complete and base constructors do.
DUMP = """\
 <0><b>: Abbrev Number: 1 (DW_TAG_compile_unit)
    <1e>   DW_AT_low_pc      : (addr) 0
    <22>   DW_AT_name        : (strp) (offset: 0x0): x.cpp
 <1><30>: Abbrev Number: 2 (DW_TAG_namespace)
 <2><35>: Abbrev Number: 3 (DW_TAG_subprogram)
    <36>   DW_AT_name        : (strp) (offset: 0x8): f
    <3a>   DW_AT_linkage_name: (strp) (offset: 0x10): _ZN1a1fEv
 <2><40>: Abbrev Number: 3 (DW_TAG_subprogram)
    <41>   DW_AT_name        : (strp) (offset: 0x8): f
    <45>   DW_AT_linkage_name: (strp) (offset: 0x20): _ZN1b1fEv
 <2><48>: Abbrev Number: 3 (DW_TAG_subprogram)
    <4c>   DW_AT_linkage_name: (strp) (offset: 0x30): _ZN1a1SC4Ev
 <2><4f>: Abbrev Number: 0
 <1><50>: Abbrev Number: 4 (DW_TAG_subprogram)
    <51>   DW_AT_specification: (ref4) <0x35>
    <55>   DW_AT_inline      : (data1) 3
 <1><60>: Abbrev Number: 4 (DW_TAG_subprogram)
    <61>   DW_AT_specification: (ref4) <0x40>
    <65>   DW_AT_inline      : (data1) 3
 <1><68>: Abbrev Number: 4 (DW_TAG_subprogram)
    <69>   DW_AT_abstract_origin: (ref4) <0x48>
 <1><70>: Abbrev Number: 5 (DW_TAG_subprogram)
    <71>   DW_AT_low_pc      : (addr) 0x1c0420
 <2><80>: Abbrev Number: 6 (DW_TAG_inlined_subroutine)
    <81>   DW_AT_abstract_origin: (ref4) <0x50>
    <85>   DW_AT_entry_pc    : (addr) 0x1c0429
    <8d>   DW_AT_ranges      : (sec_offset) 0xa0db
 <3><89>: Abbrev Number: 8 (DW_TAG_formal_parameter)
    <8a>   DW_AT_abstract_origin: (ref4) <0x40>
 <3><90>: Abbrev Number: 0
 <2><91>: Abbrev Number: 7 (DW_TAG_inlined_subroutine)
    <92>   DW_AT_abstract_origin: (ref4) <0x68>
    <96>   DW_AT_low_pc      : (addr) 0x1c0440
 <2><9e>: Abbrev Number: 0
 <1><a0>: Abbrev Number: 5 (DW_TAG_subprogram)
    <a1>   DW_AT_low_pc      : (addr) 0
 <2><b0>: Abbrev Number: 7 (DW_TAG_inlined_subroutine)
    <b1>   DW_AT_abstract_origin: (ref4) <0x60>
    <b5>   DW_AT_low_pc      : (addr) 0
 <2><c6>: Abbrev Number: 0
"""


def inlined(dump):
    """The stage's own pipeline (grep, awk, the origin walk, c++filt) over a dump."""
    lines = subprocess.run(["grep", "-E", unreached.DWARF_LINES], input=dump, capture_output=True, text=True).stdout
    facts = subprocess.run(["awk", unreached.DWARF_FACTS], input=lines, capture_output=True, text=True,
                           check=True).stdout
    return unreached.demangle(sorted(unreached.inlined_mangled(facts.splitlines())))


class InlinedRoutines(unittest.TestCase):
    def test_only_live_inlined_routines_count_by_their_full_names(self):
        self.assertEqual(inlined(DUMP), {"a::f()", "a::S::S()"})

    def test_a_parameter_origin_is_not_a_routine(self):
        # A parameter under a live instance names another DIE: it is not the instance's origin.
        self.assertNotIn("b::f()", inlined(DUMP))

    def test_a_dropped_copy_of_the_kept_caller_does_not_count(self):
        dead = DUMP.replace("(addr) 0x1c0420", "(addr) 0").replace("(addr) 0x1c0429", "(addr) 0") \
            .replace("(addr) 0x1c0440", "(addr) 0")
        self.assertEqual(inlined(dead), set())


if __name__ == "__main__":
    unittest.main()
