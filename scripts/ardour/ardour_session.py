"""A saved Ardour 7 session, opened to gain sources and regions the way Ardour's own import adds them.

The session's headless Lua cannot import a file, so the by-hand checks write what an import leaves:
the file in the session's interchange folder, its sources, a whole-file region, and a region of it on
a track's playlist. Used by velmora-stems-session.py and velmora-notes-session.py. Plain Python 3.
"""

import os
import sys
import xml.etree.ElementTree as ET

# What every imported region says of itself, whatever its kind; the caller adds start and length, its
# kind and its sources.
REGION_DEFAULTS = {
    "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0", "automatic": "0", "import": "1",
    "external": "0", "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
    "position-locked": "0", "valid-transients": "0", "stretch": "1", "shift": "1", "layering-index": "0",
    "tags": "", "contents": "0", "first-edit": "nothing"}


class SavedSession:
    def __init__(self, session_dir, snapshot):
        self.path = os.path.join(session_dir, snapshot + ".ardour")
        self.tree = ET.parse(self.path)
        self.root = self.tree.getroot()
        # Ardour hands out object ids from the session's id-counter; new ones start above it.
        self.next_id = int(self.root.get("id-counter"))
        self.interchange = os.path.join(session_dir, "interchange", os.path.basename(os.path.normpath(session_dir)))
        self.sources = self.root.find("Sources")
        self.regions = self.root.find("Regions")
        self.playlists = {p.get("name"): p for p in self.root.find("Playlists").iter("Playlist")}

    def new_id(self):
        self.next_id += 1
        return str(self.next_id)

    def folder(self, kind):
        """The session's folder for imported files of a kind ("audiofiles", "midifiles")."""
        path = os.path.join(self.interchange, kind)
        os.makedirs(path, exist_ok=True)
        return path

    def add_source(self, attributes):
        source_id = self.new_id()
        ET.SubElement(self.sources, "Source", dict(attributes, id=source_id, flags="", **{"captured-for": ""}))
        return source_id

    def add_region(self, track, name, attributes):
        """A whole-file region named `name`, and a region of it on the playlist of `track`."""
        if track not in self.playlists:
            sys.exit(f"the session has no playlist {track}")
        region = dict(REGION_DEFAULTS, **attributes)
        ET.SubElement(self.regions, "Region", dict(region, name=name, id=self.new_id(), **{"whole-file": "1"}))
        ET.SubElement(self.playlists[track], "Region",
                      dict(region, name=name + ".1", id=self.new_id(), **{"whole-file": "0"}))

    def save(self):
        self.root.set("id-counter", str(self.next_id + 1))
        self.tree.write(self.path, encoding="UTF-8", xml_declaration=True)
