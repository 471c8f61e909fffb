-- Ardour's headless Lua session tool (ardour7-lua) as a real host of the LV2 plug-in. (It finds no
-- VST3 plug-in: nothing in its Lua API runs Ardour's VST3 discovery.) Each step is one process, as
-- Ardour 7.3's tool does not survive repeated exports in one process:
--   create  SESSION URI         a session with a sine generator and the plug-in on track "Opto",
--                               the same sine unprocessed on track "Dry"; the settings below set
--                               through Ardour's API; rolls for a second; saves.
--   reload  SESSION             prints every setting as the reloaded session shows it
--   export  SESSION FOLDER NAME [dry|automated]
--                               exports two seconds of the master into FOLDER/NAME.wav (32-bit
--                               float), left the plug-in's output, right the dry sine: as saved,
--                               or with the plug-in's Bypass automated off for the first second
--                               and on after it ("automated")
-- Usage: HOME=... LV2_PATH=<folder holding the bundle> ardour7-lua ArdourSession.lua STEP ARGS...

local step, folder = arg[1], arg[2]
assert (step and folder, "usage: ArdourSession.lua create|reload|export SESSION ...")
local name = "lv2check"

-- The plug-in's settings, by the names its controls have in Ardour; far from the defaults.
local settings = {
	{ "Threshold", -36 }, { "Ratio", 10 }, { "Attack", 3 }, { "Release", 900 },
	{ "Makeup", 4.5 }, { "Mix", 0.75 }, { "Bypass", 1 },
}

-- The index Ardour gives a named control of the plug-in.
local function control_index (processor, label)
	local plugin = processor:to_insert ():plugin (0)
	local n = 0

	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) and plugin:parameter_is_control (i) then
			local shown = plugin:parameter_label (i)

			if shown == label then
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
		line = line .. string.format (" %s=%g", setting[1], value)
	end

	print (line)
end

if step == "create" then
	local uri = arg[3]
	local session = create_session (folder, name, 48000)
	assert (session, "no session could be created in " .. folder)
	assert (AudioEngine:running (), "the audio engine is not running")

	-- A sine generator, then the plug-in.
	local track = session:new_audio_track (2, 2, nil, 1, "Opto", ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, true):front ():to_route ()
	local generator = ARDOUR.LuaAPI.new_luaproc (session, "SinGen")
	assert (not generator:isnil (), "Ardour has no sine generator")
	assert (track:add_processor_by_index (generator, 0, nil, true))

	local plugin = ARDOUR.LuaAPI.new_plugin (session, uri, ARDOUR.PluginType.LV2, "")
	assert (not plugin:isnil (), "Ardour found no LV2 plug-in " .. uri)
	assert (track:add_processor_by_index (plugin, 1, nil, true), "the plug-in could not be added")
	assert (plugin:active (), "the plug-in is not active")

	for _, setting in ipairs (settings) do
		assert (ARDOUR.LuaAPI.set_processor_param (plugin, control_index (plugin, setting[1]), setting[2]))
	end

	-- The same sine unprocessed, from a generator that runs in step with the first: the master's
	-- left channel gets the plug-in's left output and its right channel the dry sine, so the
	-- export holds both, sample by sample.
	local dry = session:new_audio_track (2, 2, nil, 1, "Dry", ARDOUR.PresentationInfo.max_order,
	                                     ARDOUR.TrackMode.Normal, true):front ():to_route ()
	assert (dry:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (session, "SinGen"), 0, nil, true))

	local function only_channel (route, channel)
		local out = route:output ()
		out:disconnect_all (nil)
		assert (out:audio (channel):connect (session:master_out ():input ():audio (channel):name ()) == 0,
		        "could not connect " .. route:name ())
	end

	only_channel (session:route_by_name ("Opto"), 0)
	only_channel (dry, 1)

	if vst3 then
		add_track ("Vst3", ARDOUR.PluginType.VST3, vst3, false)
	end

	-- A second of the engine running both tracks, plug-ins included.
	session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (1000000)
	local rolled = session:transport_sample ()
	session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (200000)
	assert (rolled > 0, "the transport did not move")

	assert (session:save_state ("", false, false, false, false, false) == 0, "the session could not be saved")
	report (session, "Opto", "saved")
	close_session ()

elseif step == "reload" then
	local session = load_session (folder, name)
	assert (session, "the session could not be loaded again")
	report (session, "Opto", "reloaded")
	close_session ()

elseif step == "export" then
	local out_folder, out_name, variant = arg[3], arg[4], arg[5]
	local session = load_session (folder, name)
	assert (session, "the session could not be loaded")
	local track = session:route_by_name ("Opto")
	local processor = track:nth_plugin (1)
	assert (not processor:isnil (), "no plug-in on the track")

	if variant == "automated" then
		local bypass = control_index (processor, "Bypass")
		local list, controls = ARDOUR.LuaAPI.plugin_automation (processor, bypass)
		assert (not list:isnil (), "no automation for Bypass")
		controls:add (Temporal.timepos_t (0), 0, false, true)
		controls:add (Temporal.timepos_t (47999), 0, false, true)
		controls:add (Temporal.timepos_t (48000), 1, false, true)
		local port, found = processor:to_insert ():plugin (0):nth_parameter (bypass, false)
		assert (found, "no port for Bypass")
		local control = processor:to_automatable ():automation_control (
			Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
		assert (not control:isnil (), "no automation control for Bypass")
		control:set_automation_state (ARDOUR.AutoState.Play)
	end

	local export = session:simple_export ()
	export:set_range (0, 2 * 48000)
	export:set_folder (out_folder)
	export:set_name (out_name)
	-- A float WAV preset of the checks' own (installed in the private home's export folder).
	assert (export:set_preset ("7d2e9f14-3b6a-4c1e-9d0f-2a8b6c4e1f37"), "no float WAV export preset")
	assert (export:check_outputs (), "nothing to export")
	assert (export:run_export (), "the export failed")
	print ("exported: " .. out_folder .. "/" .. out_name .. ".wav")
	close_session ()
else
	error ("unknown step " .. step)
end
