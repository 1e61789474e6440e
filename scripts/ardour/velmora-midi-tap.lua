ardour {
	["type"]    = "dsp",
	name        = "Velmora MIDI Tap",
	category    = "Utility",
	license     = "MIT",
	author      = "Quillmere",
	description = [[Passes MIDI and audio through untouched and keeps every MIDI event that reaches it
while the transport rolls, with the session sample it arrived on, for velmora-midi-out.lua to read.
velmora-midi-out.sh copies it into ~/.config/ardour7/scripts.]]
}

-- Shared memory: int 0 counts the events kept, int 1 counts the events that did not fit; then
-- three ints per event: session sample, the status byte, the two data bytes as d1 * 256 + d2.
local capacity = 8192

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 }, }
end

function dsp_init (rate)
	self:shmem ():allocate (2 + 3 * capacity)
	self:shmem ():atomic_set_int (0, 0)
	self:shmem ():atomic_set_int (1, 0)
end

function dsp_configure (ins, outs)
	n_out = outs
end

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)
	if not Session:transport_rolling () then return end
	local ib = in_map:get (ARDOUR.DataType ("midi"), 0)
	if ib == ARDOUR.ChanMapping.Invalid then return end
	-- The cycle's first sample: the session has not yet moved its position on for this cycle.
	local start = Session:transport_sample ()
	local shm = self:shmem ()
	local kept = shm:atomic_get_int (0)
	local data = shm:to_int (2):array ()
	for _, e in pairs (bufs:get_midi (ib):table ()) do
		if kept < capacity then
			local b = e:buffer ():array ()
			local size = e:size ()
			data[3 * kept + 1] = start + e:time ()
			data[3 * kept + 2] = b[1]
			data[3 * kept + 3] = (size > 1 and b[2] or 0) * 256 + (size > 2 and b[3] or 0)
			kept = kept + 1
		else
			shm:atomic_set_int (1, shm:atomic_get_int (1) + 1)
		end
	end
	shm:atomic_set_int (0, kept)
end
