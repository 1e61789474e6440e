-- Opens a session that velmora-session.lua saved, in a fresh headless Ardour 7, and shows which
-- plug-in parameter values came back: Ardour's own controls ("PARAM <kind> reloaded ..." lines),
-- then saves the session again as the snapshot "reloaded" so that the plug-ins' own state can be
-- decoded from it (velmora-session-xml.py SESSION_DIR reloaded). Run by velmora-in-ardour.sh:
--   ardour7-lua velmora-reload.lua SESSION_DIR

local session_dir = assert (arg[1], "usage: velmora-reload.lua SESSION_DIR")

local function fail (msg)
	print ("FAIL " .. msg)
	os.exit (1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
if not load_session (session_dir, "velmora") then fail ("could not open the session in " .. session_dir) end

local wanted = { vm_kick_level = true, vm_kick_on = true, vm_bpm = true, vm_volume = true,
	["Kick level"] = true, ["Kick on"] = true, ["Tempo"] = true, ["Volume"] = true }

for _, kind in ipairs ({ "lv2", "vst3" }) do
	local track = Session:route_by_name (kind)
	if track:isnil () then
		print ("PARAM " .. kind .. " reloaded: no such track")
	else
		local insert = track:nth_plugin (0):to_insert ()
		local automatable = insert:to_automatable ()
		local shown = {}
		for p in automatable:all_automatable_params ():iter () do
			local ac = automatable:automation_control (p, false)
			if not ac:isnil () then
				local short = ac:name ():gsub ("^property%-.*:", "")
				if wanted[short] then
					shown[#shown + 1] = string.format ("%s=%g", short, ac:get_value ())
				end
			end
		end
		table.sort (shown)
		print (string.format ("PARAM %s reloaded: Ardour's controls read %s", kind, table.concat (shown, ", ")))
	end
end

Session:save_state ("reloaded", false, false, false, false, false)
print ("INFO saved snapshot reloaded in " .. Session:path ())
