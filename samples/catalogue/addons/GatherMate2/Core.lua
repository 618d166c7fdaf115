-- GatherMate2: sample add-on of the Veltro catalogue.
local addonName, ns = ...
GatherMate2DB = GatherMate2DB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("GatherMate2 loaded") end)
