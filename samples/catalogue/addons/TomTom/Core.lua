-- TomTom: sample add-on of the Veltro catalogue.
local addonName, ns = ...
TomTomDB = TomTomDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("TomTom loaded") end)
