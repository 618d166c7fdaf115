-- Mapster: sample add-on of the Veltro catalogue.
local addonName, ns = ...
MapsterDB = MapsterDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Mapster loaded") end)
