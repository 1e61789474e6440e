#!/usr/bin/env python3
"""Shows what a saved Ardour session keeps of each QLM Velmora instance.

    velmora-session-xml.py SESSION_DIR [SNAPSHOT]

For each LV2 or VST3 processor in SESSION_DIR/SNAPSHOT.ardour (default: velmora): the controls
Ardour stores (with or without a value), its automation lists, and the plug-in's own state
decoded: the LV2 state file Ardour wrote under SESSION_DIR/plugins/, or the VST3 <chunk>, both
holding the plug-in's parameter XML. Plain Python 3. Run by velmora-in-ardour.sh.
"""

import base64
import os
import re
import sys
import xml.etree.ElementTree as ET

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(text):
    """Decodes JUCE's MemoryBlock::toBase64Encoding() form, "<size>.<digits>"."""
    size, _, digits = text.partition(".")
    value, bit = 0, 0
    for ch in digits:
        value |= JUCE_BASE64.index(ch) << bit
        bit += 6
    return value.to_bytes(max(int(size), (bit + 7) // 8), "little")[:int(size)]


def plugin_params(blob):
    """The parameter values in the plug-in's saved XML (after JUCE's "VC2!" header)."""
    at = blob.find(b"VC2!")
    if at < 0:
        return None
    text = blob[at + 8:].split(b"\0", 1)[0].decode("utf-8", "replace")
    return dict(re.findall(r'<PARAM id="([^"]+)" value="([^"]*)"', text))


def show_params(params, wanted=("vm_kick_level", "vm_bpm", "vm_kick_on", "vm_volume")):
    if params is None:
        print("    plug-in state: no parameter XML found")
        return
    shown = ", ".join(f"{k}={params[k]}" for k in wanted if k in params)
    print(f"    plug-in state: {len(params)} parameters; {shown}")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else sys.exit(__doc__)
    snapshot = sys.argv[2] if len(sys.argv) > 2 else "velmora"
    path = os.path.join(folder, snapshot + ".ardour")
    if not os.path.exists(path):
        sys.exit(f"no {path}")
    root = ET.parse(path).getroot()
    for route in root.iter("Route"):
        for proc in route.iter("Processor"):
            kind = proc.get("type")
            if kind not in ("lv2", "vst3"):
                continue
            print(f"{kind} processor on route {route.get('name')!r}: {proc.get('name')} ({proc.get('unique-id')})")
            controls = proc.findall("Controllable")
            with_value = [c for c in controls if c.get("value") is not None]
            props = [c for c in controls if c.get("property") is not None]
            print(f"    Controllable elements: {len(controls)} ({len(with_value)} with a value, "
                  f"{len(props)} LV2 properties)")
            for c in controls:
                if "kick_level" in c.get("name", "").lower().replace(" ", "_"):
                    print(f"    e.g. {ET.tostring(c, encoding='unicode').strip()}")
            lists = proc.findall("Automation/AutomationList")
            print(f"    AutomationList elements: {len(lists)}"
                  + (f" (e.g. {lists[-1].get('automation-id')})" if lists else ""))
            if kind == "lv2":
                node = proc.find("lv2")
                ports = node.findall("Port") if node is not None else []
                print(f"    <lv2> ports stored: {', '.join(p.get('symbol') + '=' + p.get('value') for p in ports)}")
                state_dir = node.get("state-dir") if node is not None else None
                path = os.path.join(folder, "plugins", proc.get("id"), state_dir or "", "state.ttl")
                if state_dir and os.path.exists(path):
                    ttl = open(path, encoding="utf-8").read()
                    m = re.search(r'"(\d+\.[^"]*)"', ttl)
                    print(f"    LV2 state file {os.path.relpath(path, folder)}")
                    show_params(plugin_params(juce_base64(m.group(1))) if m else None)
                else:
                    print("    no LV2 state file")
            else:
                node = proc.find("vst3")
                ports = node.findall("Port") if node is not None else []
                print(f"    <vst3> ports stored: {len(ports)}")
                chunk = node.find("chunk") if node is not None else None
                if chunk is not None and chunk.text:
                    show_params(plugin_params(base64.b64decode(chunk.text.strip())))
                else:
                    print("    no VST3 chunk")


if __name__ == "__main__":
    main()
