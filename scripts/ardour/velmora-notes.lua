-- Plays QLM Velmora from a MIDI region in a headless Ardour 7 ("None (Dummy)" backend, 48 kHz), one
-- step per run, as velmora-notes-in-ardour.sh drives it:
--   ardour7-lua velmora-notes.lua create SESSION_DIR
--   ardour7-lua velmora-notes.lua export SESSION_DIR OUT_DIR BPM TRACK SECONDS
-- create: a new session with four MIDI tracks holding the plug-in, "lv2-kick", "vst3-kick",
--   "lv2-all" and "vst3-all" (the format before the dash; VELMORA_TRACKS names others), each with
--   MIDI play switched on, saved. Tracks named KIND-free and KIND-freeD (VELMORA_TRACKS adds them)
--   keep MIDI play off and get no region: the plug-in plays on its own there, KIND-freeD with its
--   Key parameter set to D. Their exports are what the tracks played from notes are compared with.
--   The MIDI regions are put on the tracks afterwards by velmora-notes-session.py, as this Lua
--   cannot make a MIDI region.
-- export: the tempo set to BPM (4/4 from bar 1), MIDI play read back, the session exported
--   (freewheeling, 32-bit float) from sample 0 for SECONDS with only TRACK audible, as
--   OUT_DIR/TRACK-BPM.wav; the notes of TRACK's regions are printed as "NOTE TRACK SAMPLE KEY
--   LENGTH_IN_BEATS", the sample being where the tempo map puts the note's start.
-- Every step prints "DONE" last. The set-up it shares with the other scripts is in common.lua,
-- found through VELMORA_ARDOUR_SCRIPTS (the drivers set it) or else in the current folder.

local V = dofile ((os.getenv ("VELMORA_ARDOUR_SCRIPTS") or ".") .. "/common.lua")
local fail, rate = V.fail, V.rate
local phase, session_dir, out_dir = V.args ("velmora-notes.lua create|export SESSION_DIR [OUT_DIR BPM TRACK SECONDS]")
local snapshot = "velmora-notes"
local names = {}
for n in (os.getenv ("VELMORA_TRACKS") or "lv2-kick,vst3-kick,lv2-all,vst3-all"):gmatch ("[^,]+") do names[#names + 1] = n end

V.start ()

local function kind_of (name) return name:match ("^([^-]+)") end

-- The plug-in's control named `wanted` (lower case) on `track`.
local function plugin_control (track, wanted)
	local automatable = track:nth_plugin (0):to_insert ():to_automatable ()
	for p in automatable:all_automatable_params ():iter () do
		local ac = automatable:automation_control (p, false)
		if not ac:isnil () and ac:name ():lower () == wanted then return ac end
	end
	fail ("no control \"" .. wanted .. "\" on " .. track:name ())
end

-- The "MIDI play" switch: on is 1 both for the LV2 port and the VST3's normalised value.
local function midi_play (track) return plugin_control (track, "midi play") end

if phase == "create" then
	V.create (session_dir, snapshot, names, function (name)
		local track = V.new_midi_track (name, V.plugin_info (kind_of (name)))
		local control = midi_play (track)
		local on = name:find ("-free", 1, true) and 0 or 1
		control:set_value (on, PBD.GroupControlDisposition.NoGroup)
		ARDOUR.LuaAPI.usleep (200000)
		print (string.format ("INFO track %s: %s, MIDI play set to %d, reads back %g", name,
			track:nth_plugin (0):to_insert ():plugin (0):unique_id (), on, control:get_value ()))
		if name:find ("-freeD", 1, true) then
			-- Key D: the LV2 port takes the choice's index, the VST3 its normalised value (12 choices).
			local key = plugin_control (track, "key")
			key:set_value (kind_of (name) == "lv2" and 2 or 2 / 11, PBD.GroupControlDisposition.NoGroup)
			ARDOUR.LuaAPI.usleep (200000)
			print (string.format ("INFO track %s: Key set to D, reads back %g", name, key:get_value ()))
		end
	end)
	return
end

V.load (session_dir, snapshot)
if phase ~= "export" then fail ("unknown step " .. phase) end

local bpm, name, seconds = tonumber (arg[4]), arg[5], tonumber (arg[6])
V.set_tempo (bpm)
local tm = Temporal.TempoMap.read ()
local tracks = {}
for _, n in ipairs (names) do tracks[n] = V.track_named (n) end
local track = tracks[name] or fail ("no track " .. tostring (name))
print (string.format ("INFO %s: MIDI play reads %g; bar 5 at sample %d, bar 9 at sample %d", name,
	midi_play (track):get_value (), tm:sample_at_beats (Temporal.Beats (16, 0), rate),
	tm:sample_at_beats (Temporal.Beats (32, 0), rate)))

-- Temporal::Beats prints as "BEATS:TICKS".
local function beats (b)
	local whole, ticks = tostring (b):match ("^(-?%d+):(-?%d+)$")
	return tonumber (whole) + tonumber (ticks) / Temporal.ticks_per_beat
end

local regions = 0
for region in track:playlist ():region_list ():iter () do
	regions = regions + 1
	local mr = region:to_midiregion ()
	if mr:isnil () then fail ("a region on " .. name .. " is not MIDI") end
	print (string.format ("INFO %s region %q from sample %d, %d samples long", name, region:name (),
		region:position ():samples (), region:length ():samples ()))
	for note in ARDOUR.LuaAPI.note_list (mr:model ()):iter () do
		local at = tm:sample_at_beats (note:time (), rate) + region:position ():samples ()
		print (string.format ("NOTE %s %d %d %g", name, at, note:note (), beats (note:length ())))
	end
end
if regions ~= 1 and not name:find ("-free", 1, true) then fail (string.format ("%s holds %d regions, not 1", name, regions)) end

for n, t in pairs (tracks) do V.mute (t, n ~= name) end
ARDOUR.LuaAPI.usleep (200000)
V.export (out_dir, name .. "-" .. arg[4], seconds)
print ("DONE")
