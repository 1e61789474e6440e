-- What Ardour 7's own controls for the plug-in show, step by step, in a headless Ardour (its Lua host
-- ardour7-lua, the "None (Dummy)" backend): a new session with one MIDI track per format ("lv2" and
-- "vst3", VELMORA_KINDS), then
--   created   the tracks just made;
--   factory   the factory loop "Garage Shuffle" loaded as a preset (Ardour's preset menu);
--   moved     Kick level set to -12 dB through Ardour's control;
--   default   the factory loop "Velmora Default" loaded;
--   restored  the user preset "velmora check", saved at "moved", loaded back: the plug-in's state and
--             Ardour's control values as Ardour saved them (LV2 only: ardour7-lua 7.3 hangs loading
--             the VST3's saved .vstpreset);
-- each followed by a second of the engine running. Prints "SHOWN <step> <kind> name=value ..." lines
-- (an LV2 control reads the value in the parameter's own unit, a VST3 control its normalised value)
-- and saves the session, to be reopened with velmora-reload.lua. Prints DONE last.
--   ardour7-lua velmora-shown.lua SESSION_DIR

local V = dofile ((os.getenv ("VELMORA_ARDOUR_SCRIPTS") or ".") .. "/common.lua")
local fail = V.fail
local session_dir = assert (arg[1], "usage: velmora-shown.lua SESSION_DIR")

local kinds = V.start ()
if not create_session (session_dir, "velmora", V.rate) then fail ("could not create a session in " .. session_dir) end

local tracks = {}
for _, kind in ipairs (kinds) do tracks[kind] = V.new_midi_track (kind, V.plugin_info (kind)) end

local shown = { "Tempo", "Kick on", "Kick sound", "Kick level", "Clap on", "Swing", "Lights", "Volume" }

local function controls (kind)
	local automatable = tracks[kind]:nth_plugin (0):to_insert ():to_automatable ()
	local found = {}
	for p in automatable:all_automatable_params ():iter () do
		local ac = automatable:automation_control (p, false)
		if not ac:isnil () then found[ac:name ()] = ac end
	end
	return found
end

local function plugin (kind) return tracks[kind]:nth_plugin (0):to_insert ():plugin (0) end

local function settle () ARDOUR.LuaAPI.usleep (1000000) end

local function show (step)
	for _, kind in ipairs (kinds) do
		local found = controls (kind)
		local values = {}
		for _, name in ipairs (shown) do
			local ac = found[name]
			values[#values + 1] = string.format ("%s=%s", name:gsub (" ", "_"), ac and string.format ("%g", ac:get_value ()) or "(none)")
		end
		print (string.format ("SHOWN %s %s %s", step, kind, table.concat (values, " ")))
	end
end

local function load (kind, label)
	local preset = plugin (kind):preset_by_label (label)
	if not preset then fail ("no preset " .. label .. " on " .. kind) end
	if not plugin (kind):load_preset (preset) then fail ("could not load " .. label .. " on " .. kind) end
end

settle ()
show ("created")

for _, kind in ipairs (kinds) do load (kind, "Garage Shuffle") end
settle ()
show ("factory")

-- -12 dB: the LV2 port takes dB, the VST3 parameter its normalised value (-36..+6 dB).
local kick_level = { lv2 = -12, vst3 = 24 / 42 }
for _, kind in ipairs (kinds) do
	controls (kind)["Kick level"]:set_value (kick_level[kind], PBD.GroupControlDisposition.NoGroup)
end
settle ()
show ("moved")
for _, kind in ipairs (kinds) do
	if plugin (kind):save_preset ("velmora check") == "" then fail ("could not save a preset on " .. kind) end
end

for _, kind in ipairs (kinds) do load (kind, "Velmora Default") end
settle ()
show ("default")

for _, kind in ipairs (kinds) do
	if kind == "lv2" then load (kind, "velmora check") end
end
settle ()
show ("restored")

for _, kind in ipairs (kinds) do plugin (kind):remove_preset ("velmora check") end
Session:save_state ("", false, false, false, false, false)
print ("INFO saved " .. Session:path ())
print ("DONE")
