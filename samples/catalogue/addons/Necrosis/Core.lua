-- Necrosis: sample add-on of the Veltro catalogue.
local addonName, ns = ...
NecrosisDB = NecrosisDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Necrosis loaded") end)
