-- Ardour's headless Lua session tool (ardour7-lua) as a real LV2 host: a new session puts the
-- plug-in on a stereo track, rolls with the engine running, bypasses it, saves, and a reload
-- finds the plug-in on the track with its state and its bypass.
-- Usage: LV2_PATH=<folder holding the bundle> ardour7-lua ArdourSession.lua URI SESSION_FOLDER

local uri, folder = arg[1], arg[2]
assert (uri and folder, "usage: ArdourSession.lua URI SESSION_FOLDER")

local session = create_session (folder, "lv2check", 48000)
assert (session, "no session could be created in " .. folder)
assert (AudioEngine:running (), "the audio engine is not running")

local track = session:new_audio_track (2, 2, nil, 1, "Opto", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (session, uri, ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "Ardour found no LV2 plug-in " .. uri)
assert (track:to_route ():add_processor_by_index (plugin, 0, nil, true), "the plug-in could not be added")

local instance = plugin:to_insert ():plugin (0)
print ("loaded:   " .. instance:name () .. " <" .. instance:unique_id () .. ">")
assert (instance:name () == "Vorn Tarsel Opto", "unexpected name " .. instance:name ())
assert (plugin:active (), "the plug-in is not active")

-- A second of the engine running the track, plug-in included.
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000000)
local rolled = session:transport_sample ()
session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (200000)
print ("rolled:   " .. rolled .. " samples")
assert (rolled > 0, "the transport did not move")

-- Ardour bypasses an LV2 plug-in through its enabled port; the session keeps it.
plugin:deactivate ()
assert (not plugin:active (), "the plug-in could not be bypassed")
session:save_state ("", false, false, false, false, false)
close_session ()

local reloaded = load_session (folder, "lv2check")
assert (reloaded, "the session could not be loaded again")
local again = reloaded:route_by_name ("Opto"):nth_plugin (0)
assert (not again:isnil (), "the plug-in is gone from the reloaded session")
assert (again:to_insert ():plugin (0):unique_id () == uri, "another plug-in came back")
assert (not again:active (), "the bypass was not restored")
print ("reloaded: <" .. again:to_insert ():plugin (0):unique_id () .. ">, bypassed")
close_session ()
