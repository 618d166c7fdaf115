-- AtlasLoot: sample add-on of the Veltro catalogue.
local addonName, ns = ...
AtlasLootDB = AtlasLootDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("AtlasLoot loaded") end)
