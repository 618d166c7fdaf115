-- ClassicCastbars: sample add-on of the Veltro catalogue.
local addonName, ns = ...
ClassicCastbarsDB = ClassicCastbarsDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("ClassicCastbars loaded") end)
