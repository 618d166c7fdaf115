-- ZHunterMod: sample add-on of the Veltro catalogue.
local addonName, ns = ...
ZHunterModDB = ZHunterModDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("ZHunterMod loaded") end)
