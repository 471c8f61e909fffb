-- The input of the Ardour checks, as an Ardour DSP script: a sine whose every sample is a function
-- of the transport position alone, so a test can compute the same samples, and silence while the
-- transport stands, so the plug-in hears nothing before the exported range. Installed into the
-- private home's script folder by tests/host/ArdourTests.cpp, whose checkSignal () is the same
-- formula; change both together.
ardour {
	["type"]    = "dsp",
	name        = "Tarsel check signal",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "Vorn Audio",
	description = [[A 997 Hz sine at the transport position: 0.5 for a quarter second, 0.05 for the next, over and over; silence while the transport stands.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000

function dsp_init (sample_rate)
	rate = sample_rate
end

-- One sample at transport position n (frames). The same arithmetic, in the same order, as the test's.
local function sample_at (n)
	local amplitude = (n % 24000) < 12000 and 0.5 or 0.05
	return amplitude * math.sin (2 * math.pi * 997 * n / rate + 0.5)
end

-- Written straight into the output buffers, with no table made at every cycle.
function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local start = Session:transport_sample ()

	for c = 1, #outs do
		local out = outs[c]:array ()

		for i = 1, n_samples do
			out[i] = rolling and sample_at (start + i - 1) or 0
		end
	end
end
