-- Follows QLM Velmora's MIDI output inside a headless Ardour 7 ("None (Dummy)" backend, 48 kHz), one
-- step per run, as velmora-midi-out.sh drives it:
--   ardour7-lua velmora-midi-out.lua create SESSION_DIR
--   ardour7-lua velmora-midi-out.lua export SESSION_DIR OUT_DIR BPM KIND SECONDS CASE
--   ardour7-lua velmora-midi-out.lua record SESSION_DIR OUT_DIR BPM KIND SECONDS
-- create: per format KIND ("lv2", "vst3"; VELMORA_KINDS) a MIDI track KIND holding the plug-in, then
--   "Velmora MIDI Tap" (velmora-midi-tap.lua, which keeps every MIDI event reaching it with its
--   session sample), then Ardour's "ACE Reasonable Synth"; and a MIDI track "rx-KIND" whose MIDI
--   input is connected to track KIND's MIDI output port, holding a tap and the same synth. No MIDI
--   is sent to any track: the plug-in plays on its own while the transport rolls.
-- export: the tempo set to BPM, the session exported (freewheeling, 32-bit float) from sample 0 for
--   SECONDS as OUT_DIR/CASE-KIND-BPM.wav, every other track muted; the MIDI events the taps caught
--   go to OUT_DIR/CASE-KIND-BPM.events ("TAP TRACK SAMPLE STATUS DATA1 DATA2" lines). CASE:
--     synth     track KIND alone, its synth on
--     thru      track KIND alone, its synth deactivated (what the plug-in's own sound is there)
--     stabs     as synth, with the kick, clap and hats switched off (only the chord stabs play)
--     stabsthru as stabs, the synth deactivated
--     rx        track rx-KIND alone, listening to its input; track KIND plays but its audio outputs
--               are disconnected from the master bus and its synth is deactivated
-- record: rx-KIND records its MIDI input in real time from sample 0; the notes of the region it
--   took are printed as "NOTE SAMPLE CHANNEL KEY VELOCITY LENGTH_IN_TICKS TICK" (channels 1-16,
--   ticks of 1920 a beat) and written to OUT_DIR/record-KIND-BPM.notes, the taps' events to
--   OUT_DIR/record-KIND-BPM.events. The session is not saved.
-- Every step prints "DONE" last. The set-up it shares with velmora-session.lua is in common.lua,
-- found through VELMORA_ARDOUR_SCRIPTS (the drivers set it) or else in the current folder.

local V = dofile ((os.getenv ("VELMORA_ARDOUR_SCRIPTS") or ".") .. "/common.lua")
local fail, rate, mute = V.fail, V.rate, V.mute
local phase, session_dir, out_dir =
	V.args ("velmora-midi-out.lua create|export|record SESSION_DIR [OUT_DIR BPM KIND SECONDS [CASE]]")
local snapshot = "velmora-midi"
local synth_uri = "https://community.ardour.org/node/7596"  -- ACE Reasonable Synth, shipped with Ardour
local tap_name = "Velmora MIDI Tap"

local kinds = V.start ()

local function new_tap ()
	local tap = ARDOUR.LuaAPI.new_luaproc (Session, tap_name)
	if tap:isnil () then fail ("no Lua DSP script \"" .. tap_name .. "\" (is velmora-midi-tap.lua in ~/.config/ardour7/scripts?)") end
	return tap
end

local function new_synth ()
	local synth = ARDOUR.LuaAPI.new_plugin (Session, synth_uri, ARDOUR.PluginType.LV2, "")
	if synth:isnil () then fail ("no ACE Reasonable Synth (" .. synth_uri .. ")") end
	return synth
end

local function describe (track)
	local parts = {}
	local i = 0
	while true do
		local p = track:nth_plugin (i)
		if p:isnil () then break end
		local insert = p:to_insert ()
		local in_s, out_s = insert:input_streams (), insert:output_streams ()
		parts[#parts + 1] = string.format ("%s [in %d audio %d midi, out %d audio %d midi]", p:name (),
			in_s:n_audio (), in_s:n_midi (), out_s:n_audio (), out_s:n_midi ())
		i = i + 1
	end
	local outs = {}
	for c = 0, track:n_outputs ():n_midi () - 1 do
		outs[#outs + 1] = track:output ():midi (c):name ()
	end
	print (string.format ("INFO track %s: %s; outputs %d audio, %d MIDI (%s)", track:name (), table.concat (parts, " -> "),
		track:n_outputs ():n_audio (), track:n_outputs ():n_midi (), table.concat (outs, ", ")))
end

local function add_tracks (kind)
	local track = V.new_midi_track (kind, V.plugin_info (kind))
	if track:add_processor_by_index (new_tap (), -1, nil, true) ~= 0 then fail ("could not add the tap to " .. kind) end
	if track:add_processor_by_index (new_synth (), -1, nil, true) ~= 0 then fail ("could not add the synth to " .. kind) end
	describe (track)
	if track:n_outputs ():n_midi () < 1 then fail ("track " .. kind .. " has no MIDI output port") end

	local rx = V.new_midi_track ("rx-" .. kind, ARDOUR.LuaAPI.new_plugin_info (synth_uri, ARDOUR.PluginType.LV2))
	if rx:add_processor_by_index (new_tap (), 0, nil, true) ~= 0 then fail ("could not add the tap to rx-" .. kind) end
	rx:input ():disconnect_all (nil)
	local from = track:output ():midi (0):name ()
	local status = rx:input ():midi (0):connect (from)
	print (string.format ("INFO connected %s -> %s: status %d, connected %s", from, rx:input ():midi (0):name (), status,
		tostring (rx:input ():midi (0):connected_to (from))))
	describe (rx)
end

if phase == "create" then
	V.create (session_dir, snapshot, kinds, add_tracks)
	return
end

V.load (session_dir, snapshot)
local track_named = V.track_named

-- The plug-in inserts of a track by name.
local function insert_named (track, wanted)
	local i = 0
	while true do
		local p = track:nth_plugin (i)
		if p:isnil () then fail ("no " .. wanted .. " on " .. track:name ()) end
		if p:name () == wanted then return p:to_insert () end
		i = i + 1
	end
end

local taps = {}  -- every track's tap, by track name
for _, kind in ipairs (kinds) do
	for _, name in ipairs ({ kind, "rx-" .. kind }) do
		local track = track_named (name)
		taps[name] = insert_named (track, tap_name):plugin (0):to_luaproc ():shmem ()
	end
end

local function clear_taps ()
	for _, shm in pairs (taps) do
		shm:atomic_set_int (0, 0)
		shm:atomic_set_int (1, 0)
	end
end

-- Writes what every tap caught to `path`; prints a count per tap.
local function save_taps (path)
	local f = io.open (path, "w")
	if not f then fail ("cannot write " .. path) end
	local names = {}
	for name in pairs (taps) do names[#names + 1] = name end
	table.sort (names)
	for _, name in ipairs (names) do
		local shm = taps[name]
		local kept, lost = shm:atomic_get_int (0), shm:atomic_get_int (1)
		local data = shm:to_int (2):array ()
		local ons = 0
		for i = 0, kept - 1 do
			local status, d = data[3 * i + 2], data[3 * i + 3]
			local d1, d2 = math.floor (d / 256), d % 256
			if status & 0xf0 == 0x90 and d2 > 0 then ons = ons + 1 end
			f:write (string.format ("TAP %s %d %d %d %d\n", name, data[3 * i + 1], status, d1, d2))
		end
		print (string.format ("TAPPED %s: %d events, %d note-ons, %d lost", name, kept, ons, lost))
	end
	f:close ()
end

local bpm, kind, seconds = tonumber (arg[4]), arg[5], tonumber (arg[6])
if not bpm or not kind or not seconds then fail ("BPM KIND SECONDS wanted") end
local source = track_named (kind)
local rx = track_named ("rx-" .. kind)
local velmora = source:nth_plugin (0):to_insert ()
local synth = insert_named (source, "ACE Reasonable Synth")
V.set_tempo (bpm)

local function switch_parts (on)
	local automatable = velmora:to_automatable ()
	for _, wanted in ipairs ({ "Kick on", "Clap on", "Hats on" }) do
		local found = false
		for p in automatable:all_automatable_params ():iter () do
			local ac = automatable:automation_control (p, false)
			-- Ardour names a control after the LV2 port or the VST3 parameter it drives.
			if not ac:isnil () and ac:name () == wanted then
				ac:set_value (on and 1 or 0, PBD.GroupControlDisposition.NoGroup)
				print (string.format ("PARAM %s %q set to %d, reads back %g", kind, ac:name (), on and 1 or 0, ac:get_value ()))
				found = true
			end
		end
		if not found then fail ("no control " .. wanted .. " on " .. kind) end
	end
end

local function only_audible (name)
	for r in Session:get_routes ():iter () do
		if not r:to_track ():isnil () then mute (r:to_track (), r:name () ~= name) end
	end
end

if phase == "export" then
	local case = arg[7] or "synth"
	if case == "synth" or case == "thru" or case == "stabs" or case == "stabsthru" then
		only_audible (kind)
		synth:activate ()
		if case == "thru" or case == "stabsthru" then synth:deactivate () end
		if case == "stabs" or case == "stabsthru" then switch_parts (false) end
	elseif case == "rx" then
		only_audible ("rx-" .. kind)
		mute (source, false)
		for c = 0, source:n_outputs ():n_audio () - 1 do source:output ():audio (c):disconnect_all () end
		local midi_in = rx:input ():midi (0)
		if not midi_in:connected_to (source:output ():midi (0):name ()) then
			midi_in:connect (source:output ():midi (0):name ())
			print ("INFO the rx input was not connected after loading; connected it again")
		end
		synth:deactivate ()
		rx:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	else
		fail ("unknown case " .. case)
	end
	print (string.format ("INFO %s: synth on %s %s, source audio outputs connected %s", case, kind,
		synth:active () and "active" or "deactivated", tostring (source:output ():audio (0):connected ())))
	ARDOUR.LuaAPI.usleep (300000)
	clear_taps ()
	local name = case .. "-" .. kind .. "-" .. arg[4]
	V.export (out_dir, name, seconds)
	save_taps (out_dir .. "/" .. name .. ".events")

elseif phase == "record" then
	only_audible (kind)
	mute (rx, false)
	synth:deactivate ()
	rx:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	V.record_from_start (2, seconds + 0.5, clear_taps,
		string.format ("INFO recording rx-%s for %g s in real time at %g BPM", kind, seconds, bpm))
	local name = "record-" .. kind .. "-" .. arg[4]
	save_taps (out_dir .. "/" .. name .. ".events")

	local tm = Temporal.TempoMap.read ()
	local function ticks (beats)  -- Temporal.Beats shows itself as "BEATS:TICKS"
		local b, t = beats:str ():match ("^(%-?%d+):(%-?%d+)$")
		if not b then fail ("cannot read the beat time " .. beats:str ()) end
		return tonumber (b) * 1920 + tonumber (t)
	end
	local f = io.open (out_dir .. "/" .. name .. ".notes", "w")
	local regions = 0
	for region in rx:playlist ():region_list ():iter () do
		regions = regions + 1
		local mr = region:to_midiregion ()
		if mr:isnil () then fail ("rx-" .. kind .. " took a region that is not MIDI") end
		-- The notes' times count from the start of the region's source: the region's position less
		-- its start within the source, in ticks (1920 a beat).
		local origin = region:position ():ticks () - region:start ():ticks ()
		print (string.format ("INFO rx-%s took a region at sample %d, %d samples long, %d ticks into its source",
			kind, region:position ():samples (), region:length ():samples (), region:start ():ticks ()))
		local n = 0
		for note in ARDOUR.LuaAPI.note_list (mr:model ()):iter () do
			local at = origin + ticks (note:time ())
			local sample = tm:sample_at_beats (Temporal.Beats (at // 1920, at % 1920), rate)
			f:write (string.format ("NOTE %d %d %d %d %d %d\n", sample, note:channel () + 1, note:note (), note:velocity (),
				ticks (note:length ()), at))
			n = n + 1
		end
		print (string.format ("INFO the region holds %d notes", n))
	end
	f:close ()
	if regions ~= 1 then fail (string.format ("rx-%s took %d regions", kind, regions)) end

else
	fail ("unknown step " .. phase)
end

print ("DONE")
