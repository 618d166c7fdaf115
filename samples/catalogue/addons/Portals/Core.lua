-- Portals: sample add-on of the Veltro catalogue.
local addonName, ns = ...
PortalsDB = PortalsDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Portals loaded") end)
