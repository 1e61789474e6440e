-- The stems of one loop as audio tracks in a headless Ardour 7 (its "None (Dummy)" backend, 48 kHz),
-- one step per run (velmora-stems-in-ardour.sh runs them):
--   ardour7-lua velmora-stems.lua create SESSION_DIR NAME...
--   ardour7-lua velmora-stems.lua export SESSION_DIR OUT_DIR NAME SECONDS
-- create: a new session with a stereo audio track per NAME, saved. Its Lua cannot import a file, so
--   velmora-stems-session.py then puts each stem on its track at sample 0.
-- export: the session as it is, every track audible, exported (freewheeling, 32-bit float) from
--   sample 0 for SECONDS as OUT_DIR/NAME.wav, after listing each track's regions ("REGION" lines).
-- Every step prints "DONE" last.

local V = dofile ((os.getenv ("VELMORA_ARDOUR_SCRIPTS") or ".") .. "/common.lua")
local phase, session_dir, out_dir = V.args ("velmora-stems.lua create|export SESSION_DIR ...")
local snapshot = "stems"

V.start ()

if phase == "create" then
	if not create_session (session_dir, snapshot, V.rate) then V.fail ("could not create a session in " .. session_dir) end
	for i = 3, #arg do
		local list = Session:new_audio_track (2, 2, nil, 1, arg[i], ARDOUR.PresentationInfo.max_order,
			ARDOUR.TrackMode.Normal, true)
		if list:empty () then V.fail ("could not add track " .. arg[i]) end
	end
	Session:save_state ("", false, false, false, false, false)
	print ("INFO saved " .. Session:path ())

elseif phase == "export" then
	V.load (session_dir, snapshot)
	for route in Session:get_routes ():iter () do
		local track = route:to_track ()
		if not track:isnil () then
			for region in track:playlist ():region_list ():iter () do
				local audio = region:to_audioregion ()
				print (string.format ("REGION %s: %s at sample %d, %d samples, %d channels, gain %g, fades %s/%s",
					track:name (), region:name (), region:position ():samples (), region:length ():samples (),
					audio:n_channels (), audio:scale_amplitude (), tostring (audio:fade_in_active ()),
					tostring (audio:fade_out_active ())))
			end
		end
	end
	V.export (out_dir, arg[4], tonumber (arg[5]))

else
	V.fail ("unknown step " .. phase)
end

print ("DONE")
