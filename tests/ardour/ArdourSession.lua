-- Ardour's headless Lua session tool (ardour7-lua or ardour8-lua) as a real host of the plug-in,
-- in either format.
-- Each step is one process, as Ardour 7.3's tool does not survive repeated exports in one process:
--   create  SESSION lv2|vst3 ID  a session with the plug-in (LV2 URI or VST3 name) on track "Opto"
--                                after the check signal, and the same signal unprocessed on track
--                                "Dry"; the settings below set through Ardour's API; rolls for a
--                                second; saves them bypassed as the session and not bypassed as the
--                                snapshot "compressing"
--   create  SESSION none         the same session without the plug-in, to tell Ardour's own
--                                failures from ours (tests/ardour/failure-rates.sh)
--   export  SESSION SNAPSHOT FOLDER NAME [automated|as-saved [BUFFER [PRESET]]]
--                                loads the snapshot, prints every setting as it shows them, and
--                                exports two seconds of the master into FOLDER/NAME.wav (32-bit
--                                float), left the plug-in's output, right the dry signal: as saved
--                                (with whatever automation the snapshot holds), or with the
--                                plug-in's Bypass automated off for the first second and on after
--                                it ("automated"); in cycles of BUFFER frames (1024 if not given);
--                                with PRESET, first prints the plug-in's presets as Ardour lists
--                                them, applies the one of that name from Ardour's preset list and
--                                prints every setting again
-- The check signal is the DSP script "Tarsel check signal" in the home's script folder: silence
-- while the transport stands, so the plug-in hears nothing before the signal's first sample (a
-- few hundred frames into an export: Ardour's latency alignment).
-- Usage: HOME=... LV2_PATH=... VST3_PATH=... ardour7-lua ArdourSession.lua STEP ARGS...

local step, folder = arg[1], arg[2]
assert (step and folder, "usage: ArdourSession.lua create|export SESSION ...")
local name = "tarselcheck"
local rate = 48000

-- Ardour's own options, for this process: the export rolls at once instead of after two seconds of
-- pre-roll, and plug-ins are flushed (deactivated and activated again) whenever the transport
-- stops, as it does before an export. Together they leave the plug-in some five blocks of silence
-- (about 0.1 s) between its last activation and the export, instead of about three seconds.
ARDOUR.config ():set_export_preroll (0)
ARDOUR.config ():set_plugins_stop_with_transport (true)

-- The plug-in's settings, by the names its controls start with in Ardour; far from the defaults.
-- Ardour's API takes an LV2 control's own value but a VST3 parameter's normalised one (0 to 1), to
-- which the module maps each range: minimum, maximum and skew as below.
local settings = {
	{ "Threshold", -36, -48, 0, 1 }, { "Ratio", 10, 1, 12, 1 }, { "Attack", 3, 1, 100, 0.4 },
	{ "Release", 900, 50, 2000, 0.4 }, { "Makeup", 4.5, -12, 24, 1 }, { "Mix", 0.75, 0, 1, 1 },
	{ "Bypass", 1, 0, 1, 1 },
}

-- A setting's value as Ardour's API has it for the plug-in ("api"), or the setting's own value from
-- that ("own").
local function convert (processor, setting, value, to)
	if processor:to_insert ():type () ~= ARDOUR.PluginType.VST3 then
		return value
	end

	local _, _, minimum, maximum, skew = table.unpack (setting)

	if to == "api" then
		return ((value - minimum) / (maximum - minimum)) ^ skew
	end

	return minimum + (maximum - minimum) * value ^ (1 / skew)
end

-- The index Ardour gives a named control of the plug-in ("Threshold" also finds "Threshold (dB)").
local function control_index (processor, label)
	local plugin = processor:to_insert ():plugin (0)
	local n = 0

	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) and plugin:parameter_is_control (i) then
			local shown = plugin:parameter_label (i)

			if shown == label or shown:find (label .. " (", 1, true) == 1 then
				return n
			end

			n = n + 1
		end
	end

	error ("no control " .. label .. " on " .. plugin:name ())
end

local function report (session, track, what)
	local route = session:route_by_name (track)
	assert (not route:isnil (), "no track " .. track)
	local processor = route:nth_plugin (1)
	assert (not processor:isnil (), "no plug-in on " .. track)
	local plugin = processor:to_insert ():plugin (0)
	local line = what .. ": " .. plugin:name () .. " <" .. plugin:unique_id () .. ">"

	for _, setting in ipairs (settings) do
		local value = ARDOUR.LuaAPI.get_processor_param (processor, control_index (processor, setting[1]), true)
		line = line .. string.format (" %s=%g", setting[1], convert (processor, setting, value, "own"))
	end

	print (line)
end

local function set (processor, setting, value)
	assert (ARDOUR.LuaAPI.set_processor_param (processor, control_index (processor, setting[1]),
	                                           convert (processor, setting, value, "api")),
	        "Ardour refused " .. setting[1] .. " = " .. value)
end

if step == "create" then
	local format, id = arg[3], arg[4]
	local types = { lv2 = ARDOUR.PluginType.LV2, vst3 = ARDOUR.PluginType.VST3 }
	assert (format == "none" or (types[format] and id), "create SESSION lv2|vst3 ID, or create SESSION none")
	local session = create_session (folder, name, rate)
	assert (session, "no session could be created in " .. folder)
	assert (AudioEngine:running (), "the audio engine is not running")

	local function signal_track (track_name)
		local track = session:new_audio_track (2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
		                                       ARDOUR.TrackMode.Normal, true):front ():to_route ()
		local signal = ARDOUR.LuaAPI.new_luaproc (session, "Tarsel check signal")
		assert (not signal:isnil (), "Ardour has no check signal script")
		assert (track:add_processor_by_index (signal, 0, nil, true))
		return track
	end

	-- The check signal, then the plug-in.
	local track = signal_track ("Opto")
	local plugin = nil

	if format ~= "none" then
		plugin = ARDOUR.LuaAPI.new_plugin (session, id, types[format], "")
		assert (not plugin:isnil (), "Ardour found no " .. format .. " plug-in " .. id)
		assert (track:add_processor_by_index (plugin, 1, nil, true), "the plug-in could not be added")
		assert (plugin:active (), "the plug-in is not active")

		for _, setting in ipairs (settings) do
			set (plugin, setting, setting[2])
		end
	end

	-- The same signal unprocessed. Both tracks go to the master as Ardour connects them; the check
	-- then leaves only the plug-in's left output on the master's left channel and the dry signal on
	-- its right in the session file, so the export holds both, sample by sample. (Connections changed
	-- from here race with Ardour 7.3's own thread that recomputes latencies as they change, which
	-- then walks a port's connections while they are edited and crashes, with or without a plug-in.)
	signal_track ("Dry")

	-- A second of the engine running both tracks, plug-ins included.
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (1000000)
	local rolled = session:transport_sample ()
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (200000)
	assert (rolled > 0, "the transport did not move")

	assert (session:save_state ("", false, false, false, false, false) == 0, "the session could not be saved")

	if plugin then
		report (session, "Opto", "saved")
		-- The plug-in takes a control's new value with its next block, and saves its own state
		-- beside Ardour's controls: a save before that block would store the old value in it.
		set (plugin, settings[#settings], 0)
		assert (ARDOUR.LuaAPI.wait_for_process_callback (2, 2000), "the engine does not run")
	end

	assert (session:save_state ("compressing", false, false, false, false, false) == 0, "the snapshot could not be saved")

	if plugin then
		report (session, "Opto", "saved compressing")
	else
		print ("saved compressing: no plug-in")
	end

	close_session ()

elseif step == "export" then
	local snapshot, out_folder, out_name, variant, buffer, preset = arg[3], arg[4], arg[5], arg[6], tonumber (arg[7] or "1024"), arg[8]

	-- The headless engine's backend, and the length of its cycles, before the session runs on it.
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (not backend:isnil (), "no dummy backend")
	assert (backend:set_buffer_size (buffer) == 0, "the engine refused cycles of " .. buffer .. " frames")

	local session = load_session (folder, snapshot)
	assert (session, "the session could not be loaded")
	local processor = session:route_by_name ("Opto"):nth_plugin (1)

	if not processor:isnil () then
		report (session, "Opto", "reloaded")
	end

	-- A preset from Ardour's own list of the plug-in's presets, as its preset menu applies one.
	if preset and not processor:isnil () then
		local plugin = processor:to_insert ():plugin (0)
		local labels = {}

		for record in plugin:get_info ():get_presets (false):iter () do
			table.insert (labels, record.label)
		end

		table.sort (labels)
		print ("presets: " .. table.concat (labels, "|"))
		local record = plugin:preset_by_label (preset)
		assert (record and record.valid, "Ardour lists no preset " .. preset)
		assert (plugin:load_preset (record), "Ardour could not apply the preset " .. preset)
		report (session, "Opto", "preset " .. preset)
	end

	if variant == "automated" and not processor:isnil () then
		local bypass = control_index (processor, "Bypass")
		local list, controls = ARDOUR.LuaAPI.plugin_automation (processor, bypass)
		assert (not list:isnil (), "no automation for Bypass")
		controls:add (Temporal.timepos_t (0), 0, false, true)
		controls:add (Temporal.timepos_t (rate - 1), 0, false, true)
		controls:add (Temporal.timepos_t (rate), 1, false, true)
		local port, found = processor:to_insert ():plugin (0):nth_parameter (bypass, false)
		assert (found, "no port for Bypass")
		local control = processor:to_automatable ():automation_control (
			Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
		assert (not control:isnil (), "no automation control for Bypass")
		control:set_automation_state (ARDOUR.AutoState.Play)
	end

	local export = session:simple_export ()
	export:set_range (0, 2 * rate)
	export:set_folder (out_folder)
	export:set_name (out_name)
	-- A float WAV preset of the checks' own (installed in the private home's export folder).
	assert (export:set_preset ("7d2e9f14-3b6a-4c1e-9d0f-2a8b6c4e1f37"), "no float WAV export preset")
	assert (export:check_outputs (), "nothing to export")
	assert (export:run_export (), "the export failed")
	assert (backend:buffer_size () == buffer, "the engine ran other cycles than " .. buffer .. " frames")
	print ("exported: " .. out_folder .. "/" .. out_name .. ".wav")
	close_session ()
else
	error ("unknown step " .. step)
end
