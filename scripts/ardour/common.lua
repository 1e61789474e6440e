-- What velmora-session.lua, velmora-midi-out.lua and velmora-notes.lua share: a headless Ardour 7
-- on its "None (Dummy)" backend at 48 kHz, the session made or opened, MIDI tracks holding the
-- plug-in, the tempo, the export and a real-time recording from sample 0. Loaded with
--   local V = dofile ((os.getenv ("VELMORA_ARDOUR_SCRIPTS") or ".") .. "/common.lua")
-- (common.sh sets VELMORA_ARDOUR_SCRIPTS to this folder).

local V = {}

V.rate = 48000
V.lv2_uri = "https://quillmere.example/plugins/velmora"
V.plugin_name = "QLM Velmora"
-- "Velmora: WAV float @ session rate" (velmora-float.preset), copied next to Ardour's own presets
-- by common.sh
V.preset_uuid = "6c0e6a52-9a43-4a1f-8a8e-7d5e1c0b7a11"

function V.fail (msg)
	print ("FAIL " .. msg)
	os.exit (1)
end
local fail = V.fail

-- The step and the folders from the command line: STEP SESSION_DIR [OUT_DIR ...].
function V.args (usage)
	local phase, session_dir, out_dir = arg[1], arg[2], arg[3]
	if not phase or not session_dir then
		print ("FAIL usage: " .. usage)
		os.exit (2)
	end
	return phase, session_dir, out_dir
end

-- Starts on the dummy backend; returns the formats to play, VELMORA_KINDS (default "lv2,vst3").
function V.start ()
	if AudioEngine:set_backend ("None (Dummy)", "", ""):isnil () then fail ("no \"None (Dummy)\" backend") end
	local kinds = {}
	for kind in (os.getenv ("VELMORA_KINDS") or "lv2,vst3"):gmatch ("[^,]+") do kinds[#kinds + 1] = kind end
	return kinds
end

-- The plug-in in format `kind`, "lv2" or "vst3", as Ardour knows it.
function V.plugin_info (kind)
	local id, type = V.lv2_uri, ARDOUR.PluginType.LV2
	if kind == "vst3" then
		id, type = V.plugin_name, ARDOUR.PluginType.VST3
	elseif kind ~= "lv2" then
		fail ("unknown format " .. kind)
	end
	local info = ARDOUR.LuaAPI.new_plugin_info (id, type)
	if info:isnil () then fail ("Ardour knows no plug-in " .. id .. " of type " .. kind) end
	return info
end

-- A MIDI track with stereo outputs and the instrument `info`.
function V.new_midi_track (name, info)
	local list = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, name,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if list:empty () then fail ("could not add track " .. name) end
	return list:front ()
end

-- The "create" step: a new session, `add_tracks (kind)` for each format, saved; prints DONE.
function V.create (session_dir, snapshot, kinds, add_tracks)
	if not create_session (session_dir, snapshot, V.rate) then fail ("could not create a session in " .. session_dir) end
	for _, kind in ipairs (kinds) do add_tracks (kind) end
	Session:save_state ("", false, false, false, false, false)
	print (string.format ("INFO backend %s, %d Hz, %d samples a cycle; saved %s", AudioEngine:current_backend_name (),
		Session:nominal_sample_rate (), Session:get_block_size (), Session:path ()))
	print ("DONE")
end

function V.load (session_dir, snapshot)
	if not load_session (session_dir, snapshot) then fail ("could not open the session in " .. session_dir) end
end

function V.track_named (name)
	local route = Session:route_by_name (name)
	if route:isnil () then fail ("the session has no track " .. name) end
	return route:to_track ()
end

-- BPM quarters a minute and 4/4, from sample 0.
function V.set_tempo (bpm)
	local tm = Temporal.TempoMap.fetch_writable ()
	tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
	tm:set_meter (Temporal.Meter (4, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (tm)
end

function V.mute (track, on)
	track:mute_control ():set_value (on and 1 or 0, PBD.GroupControlDisposition.NoGroup)
end

function V.wait_for (what, condition, limit)
	local waited = 0
	while not condition () do
		if waited > limit then fail ("timed out waiting for " .. what) end
		ARDOUR.LuaAPI.usleep (10000)
		waited = waited + 0.01
	end
end

-- Exports the session (freewheeling, 32-bit float) from sample 0 for `seconds` as out_dir/name.wav.
function V.export (out_dir, name, seconds)
	local e = Session:simple_export ()
	if not e:set_preset (V.preset_uuid) then fail ("export preset " .. V.preset_uuid .. " not found") end
	e:set_folder (out_dir)
	e:set_name (name)
	e:set_range (0, math.floor (seconds * V.rate))
	if not e:run_export () then fail ("export " .. name) end
	print ("EXPORT " .. name .. " ok")
end

-- Records the rec-enabled tracks in real time from sample 0: the transport located there and left
-- stopped for `settle` seconds, `before_roll ()` called (if given), `message` printed once rolling,
-- `played` seconds rolled, then stopped, and a second for the files to be written.
function V.record_from_start (settle, played, before_roll, message)
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	V.wait_for ("the locate to 0", function () return Session:transport_sample () == 0 and Session:transport_stopped () end, 10)
	ARDOUR.LuaAPI.usleep (math.floor (settle * 1000000))
	if before_roll then before_roll () end
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	V.wait_for ("the transport to roll", function () return Session:transport_rolling () end, 10)
	print (message)
	ARDOUR.LuaAPI.usleep (math.floor (played * 1000000))
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	V.wait_for ("the transport to stop", function () return Session:transport_stopped () end, 30)
	Session:disable_record (false, false)
	ARDOUR.LuaAPI.usleep (1000000)
end

return V
