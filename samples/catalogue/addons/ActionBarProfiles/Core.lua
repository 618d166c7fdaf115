-- ActionBarProfiles: sample add-on of the Veltro catalogue.
local addonName, ns = ...
ActionBarProfilesDB = ActionBarProfilesDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("ActionBarProfiles loaded") end)
