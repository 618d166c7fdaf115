-- ShadowedUnitFrames: sample add-on of the Veltro catalogue.
local addonName, ns = ...
ShadowedUnitFramesDB = ShadowedUnitFramesDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("ShadowedUnitFrames loaded") end)
