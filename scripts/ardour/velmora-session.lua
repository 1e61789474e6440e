-- Plays QLM Velmora inside a headless Ardour 7 (its "None (Dummy)" backend, 48 kHz), one step per
-- run, so that a step that fails can be run again on its own (velmora-in-ardour.sh does so):
--   ardour7-lua velmora-session.lua create     SESSION_DIR
--   ardour7-lua velmora-session.lua export     SESSION_DIR OUT_DIR BPM KIND SECONDS
--   ardour7-lua velmora-session.lua record     SESSION_DIR OUT_DIR BPM SECONDS
--   ardour7-lua velmora-session.lua automation SESSION_DIR OUT_DIR BPM KIND SECONDS
--   ardour7-lua velmora-session.lua params     SESSION_DIR
-- create: a new session with one MIDI track per format, "lv2" and "vst3" (VELMORA_KINDS), each with
--   the plug-in as its instrument; no MIDI is ever sent, the plug-in plays on its own while the
--   transport rolls.
-- export: the tempo set to BPM (4/4 from bar 1), the session exported (freewheeling) from sample 0
--   for SECONDS with only track KIND audible, as OUT_DIR/KIND-BPM.wav (32-bit float).
-- record: the same in real time: audio tracks record every plug-in track from sample 0 (after
--   VELMORA_SETTLE seconds, default 6, of stopped transport); prints "TAKE KIND LEFT RIGHT" with the
--   recorded files. The session is not saved.
-- automation: the kick switched off from 4 s on by automation in "Play", exported as
--   OUT_DIR/KIND-BPM-automated.wav.
-- params: what Ardour makes of each plug-in's parameters ("PARAM" lines), the kick level set to
--   -12 dB, the session saved.
-- With VELMORA_KICK_ONLY=1, export and record first switch off the clap, hats and stabs on every
--   plug-in track (the session is not saved, so this lasts for the step only), and export names its
--   file OUT_DIR/KIND-BPM-kick.wav.
-- Every step prints "DONE" last. The set-up it shares with velmora-midi-out.lua is in common.lua,
-- found through VELMORA_ARDOUR_SCRIPTS (the drivers set it) or else in the current folder.

local V = dofile ((os.getenv ("VELMORA_ARDOUR_SCRIPTS") or ".") .. "/common.lua")
local fail, rate = V.fail, V.rate
local phase, session_dir, out_dir =
	V.args ("velmora-session.lua create|export|record|automation|params SESSION_DIR [OUT_DIR ...]")
local snapshot = "velmora"

-- Engine, session, tracks ----------------------------------------------------------------------

local kinds = V.start ()
local tracks = {}

local function add_track (kind)
	local track = V.new_midi_track (kind, V.plugin_info (kind))
	local insert = track:nth_plugin (0):to_insert ()
	print (string.format ("INFO track %s: %s (%s), plug-in outputs %d audio, track outputs %d audio",
		kind, insert:plugin (0):name (), insert:plugin (0):unique_id (), insert:output_streams ():n_audio (),
		track:n_outputs ():n_audio ()))
	return track
end

if phase == "create" then
	V.create (session_dir, snapshot, kinds, function (kind) tracks[kind] = add_track (kind) end)
	return
end

V.load (session_dir, snapshot)
for _, kind in ipairs (kinds) do tracks[kind] = V.track_named (kind) end

local function set_tempo (bpm)
	V.set_tempo (bpm)
	local check = Temporal.TempoMap.read ()
	print (string.format ("INFO tempo at 0: %.3f quarters per minute; beat 4 at sample %d",
		check:quarters_per_minute_at (Temporal.timepos_t (0)), check:sample_at_beats (Temporal.Beats (4, 0), rate)))
end

-- Exports the session from sample 0 for `seconds` with only `kind`'s track audible, as OUT_DIR/name.wav.
local function export (name, kind, seconds)
	for k, t in pairs (tracks) do V.mute (t, k ~= kind) end
	ARDOUR.LuaAPI.usleep (200000)
	V.export (out_dir, name, seconds)
end

-- Controls Ardour offers for the plug-in on `kind`'s track, by name.
local function plugin_controls (kind)
	local automatable = tracks[kind]:nth_plugin (0):to_insert ():to_automatable ()
	local found = {}
	for p in automatable:all_automatable_params ():iter () do
		local ac = automatable:automation_control (p, false)
		if not ac:isnil () then
			local type = "PluginAutomation"
			-- Ardour names the controls it makes for LV2 patch properties "property-<URI>".
			if ac:name ():find ("^property%-") then
				type = "PluginPropertyAutomation"
			elseif p:type () ~= ARDOUR.AutomationType.PluginAutomation then
				type = tostring (p:type ())
			end
			found[#found + 1] = { name = ac:name (), control = ac, type = type, id = p:id () }
		end
	end
	return found
end

local function find_control (controls, wanted)
	for _, c in ipairs (controls) do
		if c.name:lower ():find (wanted:lower (), 1, true) then return c end
	end
	return nil
end

-- The kick alone: every other part switched off on every track, each switch read back.
local kick_only = os.getenv ("VELMORA_KICK_ONLY") == "1"
local function switch_off_all_but_kick ()
	local switches = { lv2 = { "Clap on", "Hats on", "Stabs on" }, vst3 = { "Clap on", "Hats on", "Stabs on" } }
	for _, kind in ipairs (kinds) do
		local controls = plugin_controls (kind)
		for _, wanted in ipairs (switches[kind]) do
			local c = nil
			for _, candidate in ipairs (controls) do  -- the exact name first, else the only name containing it
				if candidate.name:lower () == wanted:lower () then c = candidate end
			end
			if not c then
				for _, candidate in ipairs (controls) do
					if candidate.name:lower ():find (wanted:lower (), 1, true) then
						if c then fail (string.format ("more than one control on %s is named like %q", kind, wanted)) end
						c = candidate
					end
				end
			end
			if not c then fail ("no control " .. wanted .. " on " .. kind) end
			-- Off is 0 both for an LV2 switch's port and for a VST3 switch's normalised value.
			c.control:set_value (0, PBD.GroupControlDisposition.NoGroup)
			print (string.format ("PARAM %s kick only: %q (%s) set to 0, reads back %g", kind, c.name, c.type,
				c.control:get_value ()))
		end
	end
	ARDOUR.LuaAPI.usleep (300000)
end

-- Steps ----------------------------------------------------------------------------------------

if phase == "export" then
	local bpm, kind, seconds = tonumber (arg[4]), arg[5], tonumber (arg[6])
	set_tempo (bpm)
	if kick_only then switch_off_all_but_kick () end
	export (kind .. "-" .. arg[4] .. (kick_only and "-kick" or ""), kind, seconds)

elseif phase == "record" then
	local bpm, seconds = tonumber (arg[4]), tonumber (arg[5])
	local settle = tonumber (os.getenv ("VELMORA_SETTLE") or "6")
	set_tempo (bpm)
	if kick_only then switch_off_all_but_kick () end
	local recorders = {}
	for _, kind in ipairs (kinds) do
		local list = Session:new_audio_track (2, 2, nil, 1, "rec-" .. kind .. "-" .. arg[4],
			ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false)
		local rec = list:front ()
		rec:input ():disconnect_all (nil)
		tracks[kind]:output ():disconnect_all (nil)
		for c = 0, 1 do
			tracks[kind]:output ():audio (c):connect (rec:input ():audio (c):name ())
		end
		rec:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
		recorders[#recorders + 1] = { kind = kind, track = rec }
	end

	-- The plug-in may have run before (the session loading): `settle` gives it time to fall silent.
	V.record_from_start (settle, seconds + 1, nil,
		string.format ("INFO recording %g s in real time at %g BPM", seconds, bpm))

	for _, r in ipairs (recorders) do
		local n = 0
		for region in r.track:playlist ():region_list ():iter () do
			n = n + 1
			print (string.format ("INFO %s took a region at sample %d, %d samples long", r.track:name (),
				region:position ():samples (), region:length ():samples ()))
			print (string.format ("TAKE %s %s %s", r.kind, region:source (0):to_filesource ():path (),
				region:source (1):to_filesource ():path ()))
		end
		if n ~= 1 then fail (string.format ("%s took %d regions", r.track:name (), n)) end
	end

elseif phase == "automation" then
	local bpm, kind, seconds = tonumber (arg[4]), arg[5], tonumber (arg[6])
	set_tempo (bpm)
	local switches = { lv2 = "Kick on", vst3 = "Kick on" }
	local c = find_control (plugin_controls (kind), switches[kind])
	if not c then fail ("no control " .. switches[kind] .. " on " .. kind) end
	local list = c.control:alist ()
	list:add (Temporal.timepos_t (0), 1, false, false)
	list:add (Temporal.timepos_t (4 * rate), 0, false, false)
	c.control:set_automation_state (ARDOUR.AutoState.Play)
	print (string.format ("PARAM %s automation on %q (%s): %d points, state %s", kind, c.name, c.type, list:size (),
		tostring (c.control:automation_state ())))
	export (kind .. "-" .. arg[4] .. "-automated", kind, seconds)

elseif phase == "params" then
	-- The kick level moved to -12 dB, to look for in the saved session and the plug-in's own state:
	-- the LV2 port takes dB, the VST3 parameter its normalised value (-36..+6 dB).
	local probes = { lv2 = { "Kick level", -12 }, vst3 = { "Kick level", 24 / 42 } }
	for _, kind in ipairs (kinds) do
		local plugin = tracks[kind]:nth_plugin (0):to_insert ():plugin (0)
		local inputs = {}
		for i = 0, plugin:parameter_count () - 1 do
			if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
				inputs[#inputs + 1] = plugin:parameter_label (i)
			end
		end
		print (string.format ("PARAM %s plugin:parameter_count()=%d, input controls %d: %s", kind,
			plugin:parameter_count (), #inputs, table.concat (inputs, ", ")))

		local controls = plugin_controls (kind)
		local counts = {}
		for _, c in ipairs (controls) do
			local d = c.control:desc ()
			counts[c.type] = (counts[c.type] or 0) + 1
			print (string.format ("PARAM %s control %s id=%d name=%q label=%q value=%g range=[%g, %g] default=%g",
				kind, c.type, c.id, c.name, d.label, c.control:get_value (), d.lower, d.upper, d.normal))
		end
		local summary = {}
		for t, n in pairs (counts) do summary[#summary + 1] = t .. "=" .. n end
		table.sort (summary)
		print (string.format ("PARAM %s automatable controls: %s", kind, table.concat (summary, " ")))

		local c = find_control (controls, probes[kind][1])
		if c then
			local before = c.control:get_value ()
			c.control:set_value (probes[kind][2], PBD.GroupControlDisposition.NoGroup)
			ARDOUR.LuaAPI.usleep (300000)
			print (string.format ("PARAM %s set %q (%s %d) from %g to %g: reads back %g", kind, c.name, c.type, c.id,
				before, probes[kind][2], c.control:get_value ()))
		else
			print (string.format ("PARAM %s no control named like %q", kind, probes[kind][1]))
		end
	end
	Session:save_state ("", false, false, false, false, false)
	print ("INFO saved " .. Session:path ())

else
	fail ("unknown step " .. phase)
end

print ("DONE")
