-- XPerl: sample add-on of the Veltro catalogue.
local addonName, ns = ...
XPerlDB = XPerlDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("XPerl loaded") end)
