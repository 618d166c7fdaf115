-- Atlas: sample add-on of the Veltro catalogue.
local addonName, ns = ...
AtlasDB = AtlasDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Atlas loaded") end)
