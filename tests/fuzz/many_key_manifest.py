#!/usr/bin/env python3
"""Writes a release manifest of about 1 MiB made of many short keys.

A reader that looks each key up by a scan of the keys before it takes
quadratic time on it; the fuzz run reads it once before fuzzing, and it is
generated rather than kept in the tree.
"""
import sys

SIZE = 1024 * 1024

parts = ['{"version":"1.0.0"']
length = len(parts[0])
index = 0
while length < SIZE - 16:
    member = f',"k{index:x}":0'
    parts.append(member)
    length += len(member)
    index += 1
parts.append("}")
sys.stdout.write("".join(parts))
